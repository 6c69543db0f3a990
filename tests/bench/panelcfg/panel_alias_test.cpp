/*
** An [fltsim] alias= followed through the reader, as the command line and the page
** both follow it: the panel folder it names under the Aircraft folder, quotes
** around the value not part of it, never a folder it climbs out to, and one text
** for what is not there.
*/
#include "bench/panelcfg/panel_alias.h"

#include <gtest/gtest.h>

namespace {

using namespace bench::panelcfg;

MemorySource tree() {
  MemorySource s;
  for (const char* p : {"SIM/Aircraft/Base/panel/panel.cfg", "SIM/Aircraft/Base/panel/main.bmp",
                        "SIM/Aircraft/Twin/panel/panel.cfg", "SIM/Aircraft/Bare/panel/main.bmp",
                        "SIM/Aircraft/File/panel", "SIM/Other/panel/panel.cfg"})
    s.add(p, "");
  return s;
}

TEST(alias, names_a_panel_folder_under_the_aircraft_folder_and_none_it_climbs_out_to) {
  struct Case {
    const char* value;
    const char* target; /* "": none */
    const char* code;   /* of the diagnostic where none: "" */
  } cases[] = {
      {"base\\PANEL", "SIM/Aircraft/Base/panel/panel.cfg", ""},
      {"\"Base\\panel\"", "SIM/Aircraft/Base/panel/panel.cfg", ""},
      {"  Base/panel  ", "SIM/Aircraft/Base/panel/panel.cfg", ""},
      {"..\\Other\\panel", "SIM/Other/panel/panel.cfg", ""},
      {"..\\..\\..\\Other\\panel", "", "path-outside"},
      {"Base\\..\\..\\..\\..\\x", "", "path-outside"},
      {"C:\\Other\\panel", "", "path-outside"},
      {"\\Other\\panel", "", "path-outside"},
      {"Bare\\panel", "", "alias-missing"}, /* a panel folder without panel.cfg */
      {"File\\panel", "", "alias-missing"}, /* a file, not a folder */
      {"Nowhere\\panel", "", "alias-missing"},
      {"\"\"", "", "alias-missing"},
  };
  for (const Case& c : cases) {
    MemorySource source = tree();
    PanelReader reader(source);
    const Setting alias{"alias", c.value, 7};
    const AliasFollowed got = follow_alias(reader, "SIM/Aircraft/Twin/panel/panel.cfg", alias, true);
    EXPECT_EQ(got.target, c.target) << c.value;
    if (*c.code == 0) {
      EXPECT_FALSE(got.problem) << c.value << ": " << got.problem->message;
      continue;
    }
    ASSERT_TRUE(got.problem) << c.value;
    EXPECT_EQ(got.problem->code, std::string(c.code)) << c.value;
    EXPECT_EQ(got.problem->line, 7) << c.value;
  }
}

TEST(alias, not_found_is_one_text_that_says_where_the_page_was_not_given_it) {
  MemorySource source = tree();
  PanelReader reader(source);
  const Setting alias{"alias", "Nowhere\\panel", 2};
  const std::string cfg = "SIM/Aircraft/Twin/panel/panel.cfg";
  const std::string whole = follow_alias(reader, cfg, alias, true).problem->message;
  const std::string given = follow_alias(reader, cfg, alias, false).problem->message;
  EXPECT_EQ(whole,
            "[fltsim] alias=Nowhere\\panel: no panel folder with a panel.cfg of that name under the "
            "simulator's Aircraft folder, so the aircraft shows no panel");
  EXPECT_EQ(given, whole +
                       " (it was not given to the page: drop the aircraft's folder with that one, or the "
                       "Aircraft folder that holds both)");
}

}  // namespace
