/*
** --place as text: the moved or added line, every other byte as it was, and the
** diff --dry-run prints.
*/
#include "bench/panelcfg/edit.h"

#include <gtest/gtest.h>

using namespace bench::panelcfg;

namespace {

/* CRLF endings, a comment, a Windows-1252 byte and a section after the window */
const std::string kPanel =
    "// r\xe9glage\r\n"                                                  // 1
    "[Window Titles]\r\n"                                                // 2
    "Window00=Main\r\n"                                                  // 3
    "Window01=Radio\r\n"                                                 // 4
    "\r\n"                                                               // 5
    "[Window00]\r\n"                                                     // 6
    "size_mm=1024,768\r\n"                                               // 7
    "gauge00=Other!A, 0, 0, 50, 50\r\n"                                  // 8
    "gauge04=Other!B, 60, 0, 50, 50\r\n"                                 // 9
    "\r\n"                                                               // 10
    "[Window01]\r\n"                                                     // 11
    "size_mm=800,600\r\n"                                                // 12
    "Gauge02 = Morvaltine!Morvaltine,  5, 6, 418, 366, 1 // radios\r\n"  // 13
    "\r\n"                                                               // 14
    "[Views]\r\n"                                                        // 15
    "eyepoint=0,0,0\r\n";                                                // 16

// Parses where, then hands the edit both the raw text and a fresh parse of that same text, because
// line offsets in the Panel are only good for the string they came from. Pass a where that
// parse_placement accepts: the result is dereferenced even after the expectation has failed.
Edit place(const std::string& text, const std::string& where) {
  std::string why;
  auto placement = parse_placement(where, &why);
  EXPECT_TRUE(placement) << why;
  return place_morvaltine(text, parse_panel(text), *placement);
}

// line counts from 1, as diagnostics do, hence the minus one; at() throws if it is out of range.
// Cutting from begin to next takes the line's ending along with its text, so the bytes around it
// join up unchanged.
std::string without_line(const std::string& text, int line) {
  Panel p = parse_panel(text);
  const TextLine& l = p.lines.at(static_cast<size_t>(line) - 1);
  return text.substr(0, l.begin) + text.substr(l.next);
}

}  // namespace

// Window00 holds gauge00 and gauge04, so the new key is gauge05: the free numbers 01 to 03 are not
// filled in.
TEST(place, adds_a_line_after_the_last_gauge_numbered_past_the_highest) {
  Edit e = place(kPanel, "0,100,200");
  ASSERT_EQ(e.error, "");
  EXPECT_TRUE(e.added);
  EXPECT_EQ(e.line, 10);
  EXPECT_EQ(e.content, "gauge05=Morvaltine!Morvaltine, 100, 200, 418, 366");
  // Taking the added line out again must give back the input byte for byte, which also proves that
  // the CRLF endings and the 0xE9 byte survived.
  EXPECT_EQ(without_line(e.text, 10), kPanel);
  Panel again = parse_panel(e.text);
  const GaugeLine& g = again.window(0)->gauges.back();
  EXPECT_TRUE(g.morvaltine);
  EXPECT_EQ(g.x, 100);
  EXPECT_EQ(g.y, 200);
  EXPECT_EQ(g.w, 418);
  EXPECT_EQ(g.h, 366);
  // Only parse_panel runs here, not resolve, so this checks that the new line reads without a
  // complaint of its own.
  EXPECT_EQ(again.diagnostics.size(), parse_panel(kPanel).diagnostics.size());
}

TEST(place, moves_the_existing_line_keeping_its_key_parameter_comment_and_ending) {
  Edit e = place(kPanel, "01,-3,40,209");
  ASSERT_EQ(e.error, "");
  EXPECT_FALSE(e.added);
  EXPECT_EQ(e.line, 13);
  /* a width alone keeps the aspect: 209 wide, 183 high */
  EXPECT_EQ(e.content, "Gauge02 = Morvaltine!Morvaltine, -3, 40, 209, 183, 1 // radios");
  // The replacement covers the line's content without its ending, so a lost CR or a change
  // anywhere else makes the comparison fail.
  std::string expected = kPanel;
  const std::string old_line = "Gauge02 = Morvaltine!Morvaltine,  5, 6, 418, 366, 1 // radios";
  expected.replace(expected.find(old_line), old_line.size(), e.content);
  EXPECT_EQ(e.text, expected);
  const Panel again = parse_panel(e.text);
  const GaugeLine& g = again.window(1)->gauges.at(0);
  EXPECT_EQ(g.x, -3);
  EXPECT_EQ(g.w, 209);
  EXPECT_EQ(g.h, 183);
  EXPECT_EQ(g.parameter, "1");
}

TEST(place, an_empty_window_and_a_file_without_a_last_ending) {
  // The text ends without a newline. The edit has to end that last line first, or the gauge would
  // be glued to size_mm=500,400, and it uses LF as the rest of the text does.
  const std::string lf = "[Window Titles]\nWindow00=A\n[Window00]\nsize_mm=500,400";
  Edit e = place(lf, "0,1,2,300,250");
  ASSERT_EQ(e.error, "");
  EXPECT_EQ(e.text, lf + "\ngauge00=Morvaltine!Morvaltine, 1, 2, 300, 250\n");
  // With neither keys nor gauges to follow, the line goes straight under the header, above the
  // blank line, and so stays in [Window00] rather than falling into [Other].
  const std::string header_only = "[Window Titles]\nWindow00=A\n[Window00]\n\n[Other]\nk=v\n";
  EXPECT_EQ(place(header_only, "0,0,0").text,
            "[Window Titles]\nWindow00=A\n[Window00]\ngauge00=Morvaltine!Morvaltine, 0, 0, 418, "
            "366\n\n[Other]\nk=v\n");
}

// Both placements parse well; the refusal comes back in Edit::error. Window 2 has no title in
// kPanel, while Window01 of the second text has a title but no section.
TEST(place, refuses_a_window_without_a_title_or_a_section) {
  EXPECT_NE(place(kPanel, "2,0,0").error.find("Window02 is not in [Window Titles]"), std::string::npos);
  const std::string untitled = "[Window Titles]\nWindow00=A\nWindow01=B\n[Window00]\nsize_mm=1,1\n";
  EXPECT_NE(place(untitled, "1,0,0").error.find("Window01 has no [Window01] section"), std::string::npos);
  std::string why;
  for (const char* bad :
       {"", "0,1", "0,1,2,3,4,5", "64,0,0", "0,x,0", "0,0,0,0", "0,0,0,10,-1", "0,99999,0"}) {
    EXPECT_FALSE(parse_placement(bad, &why)) << bad;
    EXPECT_NE(why, "") << bad;
  }
}

TEST(place, dry_run_diff) {
  Edit e = place(kPanel, "0,100,200");
  EXPECT_EQ(unified_diff(kPanel, e.text, "panel.cfg"),
            "--- panel.cfg\n"
            "+++ panel.cfg\n"
            "@@ -7,6 +7,7 @@\n"
            " size_mm=1024,768\n"
            " gauge00=Other!A, 0, 0, 50, 50\n"
            " gauge04=Other!B, 60, 0, 50, 50\n"
            "+gauge05=Morvaltine!Morvaltine, 100, 200, 418, 366\n"
            " \n"
            " [Window01]\n"
            " size_mm=800,600\n");
  EXPECT_EQ(unified_diff(kPanel, kPanel, "panel.cfg"), "");
  EXPECT_EQ(unified_diff("a\nb\n", "a\nc\n", "x"), "--- x\n+++ x\n@@ -1,2 +1,2 @@\n a\n-b\n+c\n");
}
