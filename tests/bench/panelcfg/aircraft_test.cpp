/*
** The aircraft around a panel: aircraft.cfg's entries and the panel folders they
** name (in any encoding), a variant picked by folder, panel= value or title; and in
** panel.cfg, [fltsim] alias= and [Strings] names expanded on gauge lines.
*/
#include <gtest/gtest.h>

#include "bench/panelcfg/aircraft_cfg.h"
#include "bench/panelcfg/panel_cfg.h"

using namespace bench::panelcfg;

namespace {

const char* kAircraft =
    "[General]\r\natc_type=Twin\r\n"
    "[fltsim.0]\r\ntitle=Twin VFR\r\nsfx=\r\n"
    "[fltsim.1]\r\ntitle=Twin IFR \xE9t\xE9\r\npanel=IFR // the instruments\r\n"
    "[FLTSIM.2]\r\ntitle=Twin IFR floats\r\npanel=\"ifr\"\r\n"
    "[fltsim.x]\r\ntitle=not an entry\r\npanel=Nope\r\n"
    "[fltsim.3]\r\ntitle=Twin shared\r\npanel=Shared\r\n";

TEST(aircraft_cfg, entries_give_the_distinct_panel_folders_with_their_titles) {
  AircraftCfg a = parse_aircraft_cfg(kAircraft);
  // Five sections start with fltsim, but the x in [fltsim.x] is no number, so four entries remain.
  ASSERT_EQ(a.entries.size(), 4u);
  EXPECT_EQ(a.entries[1].number, 1);
  // An entry's line is that of its section header, while a variant's line, checked at the end, is
  // that of its panel= line.
  EXPECT_EQ(a.entries[1].line, 6);
  EXPECT_EQ(a.entries[1].panel, "IFR");
  // Four entries make three variants: IFR and "ifr" name the same folder, which keeps the spelling
  // met first and collects both titles in file order.
  ASSERT_EQ(a.variants.size(), 3u);
  // [fltsim.0] has no panel= line, which stands for the folder named plainly "panel".
  EXPECT_EQ(a.variants[0].folder, "panel");
  EXPECT_EQ(a.variants[0].titles, std::vector<std::string>{"Twin VFR"});
  EXPECT_EQ(a.variants[1].folder, "panel.IFR");
  // Titles come out as UTF-8 whatever the file held, so the single byte E9 has become the pair C3
  // A9.
  EXPECT_EQ(a.variants[1].titles,
            (std::vector<std::string>{"Twin IFR \xC3\xA9t\xC3\xA9", "Twin IFR floats"}));
  EXPECT_EQ(a.variants[2].folder, "panel.Shared");
  EXPECT_EQ(a.variants[2].line, 17); /* its panel= line */
}

TEST(aircraft_cfg, a_utf16_file_reads_the_same) {
  // FF FE marks UTF-16 with the low byte first, so below each ASCII character is followed by its
  // zero high byte.
  std::string utf16 = "\xFF\xFE";
  for (char c : std::string("[fltsim.0]\r\ntitle=One\r\npanel=Two\r\n")) {
    utf16 += c;
    utf16 += '\0';
  }
  AircraftCfg a = parse_aircraft_cfg(utf16);
  ASSERT_EQ(a.variants.size(), 1u);
  EXPECT_EQ(a.variants[0].folder, "panel.Two");
  EXPECT_EQ(a.variants[0].titles, std::vector<std::string>{"One"});
}

TEST(aircraft_cfg, a_variant_is_picked_by_folder_panel_value_or_title) {
  AircraftCfg a = parse_aircraft_cfg(kAircraft);
  struct Case {
    const char* name;
    const char* folder; /* null: none */
  };
  // The names differ in case from the file's on purpose. "Nope" must find nothing although the
  // text has panel=Nope, because that line belongs to the section that is no entry.
  const Case cases[] = {{"panel.ifr", "panel.IFR"}, {"IFR", "panel.IFR"},   {"twin ifr floats", "panel.IFR"},
                        {"panel", "panel"},         {"Twin VFR", "panel"},  {"shared", "panel.Shared"},
                        {"Nope", nullptr},          {"panel.nope", nullptr}};
  for (const Case& c : cases) {
    const PanelVariant* v = find_variant(a, c.name);
    if (c.folder) {
      // Stops the test on a null result, since the next line dereferences it.
      ASSERT_TRUE(v) << c.name;
      EXPECT_EQ(v->folder, c.folder) << c.name;
    } else {
      EXPECT_FALSE(v) << c.name;
    }
  }
}

/* aircraft.cfg as later simulators write it: capitals, spaces around =, quotes,
   comments after the value; neither quotes nor comment are part of it. */
TEST(aircraft_cfg, later_simulators_values_in_quotes_with_comments_after_them) {
  const char* later =
      "[VERSION]\nmajor = 1\n"
      "[FLTSIM.0]\ntitle = \"Analog Twin Default\" ; the livery\npanel = \"\" ; panel folder\n"
      "[FLTSIM.1]\ntitle = \"Analog Twin; IFR\" // quoted ;\npanel = \"base\"\n"
      "[FLTSIM.2]\n  Title=Plain Twin ; a comment\npanel = base // the same\n";
  AircraftCfg a = parse_aircraft_cfg(later);
  ASSERT_EQ(a.variants.size(), 2u);
  // A panel= that is present but empty gives the same folder as one that is missing.
  EXPECT_EQ(a.variants[0].folder, "panel");
  EXPECT_EQ(a.variants[0].titles, std::vector<std::string>{"Analog Twin Default"});
  EXPECT_EQ(a.variants[0].line, 5); /* its panel= line */
  EXPECT_EQ(a.variants[1].folder, "panel.base");
  EXPECT_EQ(a.variants[1].titles, (std::vector<std::string>{"Analog Twin; IFR", "Plain Twin"}));
  // The name to look for may carry quotes of its own, as when it is copied from the file; they are
  // not part of the match.
  struct Case {
    const char* name;
    const char* folder;
  } cases[] = {{"Analog Twin Default", "panel"},
               {"\"Analog Twin Default\"", "panel"},
               {"\"analog twin; ifr\"", "panel.base"},
               {"base", "panel.base"},
               {"\"base\"", "panel.base"}};
  for (const Case& c : cases) {
    const PanelVariant* v = find_variant(a, c.name);
    ASSERT_TRUE(v) << c.name;
    EXPECT_EQ(v->folder, c.folder) << c.name;
  }
  // Blanks around the quotes go, and those inside stay. Without quotes the value ends at the first
  // comment mark of either kind, and an opening quote that is never closed is still removed.
  EXPECT_EQ(cfg_value("  \"x y\"  // z"), "x y");
  EXPECT_EQ(cfg_value("x ; y // z"), "x");
  EXPECT_EQ(cfg_value("\"open"), "open");
}

TEST(aircraft_cfg, what_goes_wrong_for_the_aircraft_is_a_diagnostic_with_its_line_and_code) {
  AircraftCfg a = parse_aircraft_cfg(kAircraft);
  Diagnostic d = variant_no_panel(a.variants[2]);
  EXPECT_EQ(d.line, 17);
  EXPECT_EQ(d.code, "variant-no-panel");
  EXPECT_EQ(d.severity, Severity::error);
  EXPECT_EQ(d.message,
            "panel.Shared/panel.cfg is not in the aircraft's folder, so \"Twin shared\" shows no panel");
  // The length is given because the text holds a zero byte, at which the plain constructor would
  // stop: 10 bytes of header, the zero, 7 of title=x and the line ending make 19.
  AircraftCfg binary = parse_aircraft_cfg(std::string("[fltsim.0]\0title=x\n", 19));
  EXPECT_TRUE(binary.variants.empty());
  ASSERT_EQ(binary.diagnostics.size(), 1u);
  EXPECT_EQ(binary.diagnostics[0].code, "aircraft-unreadable");
  EXPECT_EQ(binary.diagnostics[0].severity, Severity::error);
  EXPECT_TRUE(parse_aircraft_cfg(kAircraft).diagnostics.empty());
}

/* A name's text is put in once: a %name% in it stays as written. */
TEST(panel_strings, a_name_expands_once_and_never_into_its_own_text) {
  // The text of a is %a%%a%, its own name twice. Expanding until nothing changed would never end,
  // so the expected file is that text untouched. gauge01 shows that a name is also replaced after
  // the "!".
  Panel p = parse_panel(
      "[Window Titles]\nWindow00=A\n[Window00]\nsize_mm=640,480\ngauge00=%a%, 10, 20\ngauge01=Other!%b%, 0, "
      "0\n"
      "[Strings]\na=%a%%a%\nb=Clock\n");
  const Window& w = p.windows.at(0);
  ASSERT_EQ(w.gauges.size(), 2u);
  EXPECT_EQ(w.gauges[0].file, "%a%%a%");
  EXPECT_EQ(w.gauges[1].gauge, "Clock");
}

TEST(panel_strings, a_name_of_strings_stands_for_its_text_wherever_the_section_is) {
  Panel p = parse_panel(
      "[Window Titles]\nWindow00=A\n[Window00]\nsize_mm=640,480\n"
      "gauge00=%radio%, 10, 20\ngauge01=%Clock%, 30, 40, 50, 60\ngauge02=%none%, 1, 1\ngauge03=Other!Plain, "
      "2, 2\n"
      "[Strings]\n\"radio\"=Morvaltine!Morvaltine\nclock=\"Other!Clock\"\n");
  const Window& w = p.windows.at(0);
  ASSERT_EQ(w.gauges.size(), 3u);
  EXPECT_EQ((std::pair{w.gauges[0].file, w.gauges[0].gauge}),
            (std::pair{std::string("Morvaltine"), std::string("Morvaltine")}));
  EXPECT_TRUE(w.gauges[0].morvaltine);
  EXPECT_EQ(w.gauges[0].x, 10);
  EXPECT_EQ((std::pair{w.gauges[1].file, w.gauges[1].gauge}),
            (std::pair{std::string("Other"), std::string("Clock")}));
  EXPECT_EQ(w.gauges[1].w, 50);
  EXPECT_EQ(w.gauges[2].gauge, "Plain");
  // Notes are left out, so that only the unknown name is compared here.
  std::vector<std::pair<int, std::string>> warnings;
  for (const Diagnostic& d : p.diagnostics)
    if (d.severity != Severity::note) warnings.push_back({d.line, std::string(d.code)});
  EXPECT_EQ(warnings, (std::vector<std::pair<int, std::string>>{{7, "string-unknown"}}));
  EXPECT_EQ(p.diagnostics.at(0).severity, Severity::warning);
}

TEST(panel_alias, the_fltsim_alias_is_kept_with_its_line) {
  Panel p = parse_panel("// shared\r\n[fltsim]\r\nAlias=Other Plane\\panel\r\nalias=Third\\panel\r\n");
  ASSERT_TRUE(p.alias);
  // Of two alias lines the first one counts, and the key matches in any case.
  EXPECT_EQ(p.alias->value, "Other Plane\\panel");
  EXPECT_EQ(p.alias->line, 3);
  EXPECT_FALSE(parse_panel("[Window Titles]\nWindow00=A\n").alias);
  /* an empty alias names no panel: this one's own lines count, and a note says so */
  for (const char* empty : {"alias=\n", "alias = // none\n", "alias=\"\"\n"}) {
    // The window has its title and its size, so the note about the alias is the one diagnostic
    // expected.
    Panel e = parse_panel(std::string("[Window Titles]\nWindow00=A\n[Window00]\nsize_mm=10,10\n[fltsim]\n") +
                          empty);
    EXPECT_FALSE(e.alias) << empty;
    ASSERT_EQ(e.diagnostics.size(), 1u) << empty;
    EXPECT_EQ(e.diagnostics[0].code, "alias") << empty;
    EXPECT_EQ(e.diagnostics[0].severity, Severity::note) << empty;
  }
}

}  // namespace
