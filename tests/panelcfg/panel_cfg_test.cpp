/*
** Reading panel.cfg text and resolving it against what the lookups found: the
** forms the simulator accepts, and each mistake at its line.
*/
#include "bench/panelcfg/panel_cfg.h"

#include <gtest/gtest.h>

#include "bench/panelcfg/text.h"
#include "tests/panelcfg/diagnostics_check.h"

using namespace bench::panelcfg;

namespace {

// Stands in for the search on disk, so these tests need no files. The keys are bitmap names as the
// panel text writes them. module_known is set together with the list, so that a gauge name can be
// checked against the single gauge Morvaltine.
PanelLookups lookups_with(std::map<std::string, BitmapInfo> bitmaps) {
  PanelLookups l;
  l.bitmaps = std::move(bitmaps);
  l.module_gauges = {"Morvaltine"};
  l.module_known = true;
  return l;
}

// parse_panel reports what the text alone shows; resolve then adds sizes, boxes and further
// diagnostics to the same Panel. Tests that look at widths or box_w need both steps in this order.
Panel read(const std::string& text, const PanelLookups& lookups = lookups_with({})) {
  Panel p = parse_panel(text);
  resolve(p, lookups);
  return p;
}

std::string all(const Panel& p) { return panelcfg_test::all_diagnostics(p); }

}  // namespace

// The text mixes CRLF and LF, changes the case of headers and keys, puts spaces around = and
// commas, writes a plus sign, and leaves the last line without an ending.
TEST(panel_cfg, reads_sections_keys_and_gauges_whatever_their_case_spacing_and_endings) {
  const std::string text =
      "; a comment\r\n"
      "[window titles]\r\n"
      "WINDOW00 = Main\r\n"
      "  // indented comment\n"
      "[WINDOW00]\n"
      "Size_MM = 640 , 480 // design units\r\n"
      "GAUGE00 = Morvaltine!Morvaltine ,  10 , +20 , 209 // half size\r\n"
      "gauge01=Other!Clock,300,300,30,40,7,8";
  Panel p = read(text);
  // Such variations must pass in silence, without even a note.
  EXPECT_EQ(all(p), "") << all(p);
  ASSERT_EQ(p.windows.size(), 1u);
  const Window& w = p.windows[0];
  EXPECT_EQ(w.title, "Main");
  EXPECT_EQ(w.line, 5);
  EXPECT_EQ(w.width, 640);
  EXPECT_EQ(w.height, 480);
  ASSERT_EQ(w.gauges.size(), 2u);
  const GaugeLine& m = w.gauges[0];
  EXPECT_EQ(m.line, 7);
  EXPECT_TRUE(m.morvaltine);
  EXPECT_EQ(m.gauge, "Morvaltine");
  EXPECT_EQ(m.x, 10);
  EXPECT_EQ(m.y, 20);
  /* a width alone keeps 418 x 366: 209 wide is 183 high */
  EXPECT_EQ(m.box_w, 209);
  EXPECT_EQ(m.box_h, 183);
  const GaugeLine& o = w.gauges[1];
  EXPECT_EQ(o.number, 1);
  EXPECT_EQ(o.file, "Other");
  // The first four numbers are position and size; whatever follows is one parameter, its own comma
  // included.
  EXPECT_EQ(o.parameter, "7,8");
  EXPECT_FALSE(o.morvaltine);
  EXPECT_EQ(p.lines.size(), 8u);
}

// A full size_mm wins over the bitmap. A width alone takes its height from the bitmap's shape: 300
// wide from 64 x 32 gives 300 * 32 / 64 = 150. With no bitmap to go by, both sizes stay 0.
TEST(panel_cfg, sizes_come_from_size_mm_or_the_bitmap) {
  struct Case {
    const char* size; /* the size_mm line, or "" */
    const char* file; /* the file line, or "" */
    int w, h;
    const char* says; /* a diagnostic at the section, or "" */
  } cases[] = {
      {"size_mm=300,200", "file=a.bmp", 300, 200, ""},
      {"size_mm=300", "file=a.bmp", 300, 150, ""}, /* a.bmp is 64 x 32 */
      {"", "file=a.bmp", 64, 32, ""},
      {"size_mm=300", "", 0, 0, "size_mm gives a width only"},
      {"", "", 0, 0, "has neither size_mm= nor a bitmap"},
      {"", "file=missing.bmp", 0, 0, "bitmap missing.bmp not found"},
      {"size_mm=300,200", "file=bad.bmp", 300, 200, "cannot read bitmap bad.bmp: cut short"},
      {"size_mm=0,200", "", 0, 0, "size_mm takes W,H or W"},
      {"size_mm=5000,200", "", 0, 0, "size_mm takes W,H or W"},
  };
  // Three outcomes of a lookup: a bitmap that was read, an empty record for one not found, and one
  // that was found but has an error text in place of a size.
  PanelLookups l = lookups_with({{"a.bmp", {"p/a.bmp", "", 64, 32}},
                                 {"missing.bmp", {}},
                                 {"bad.bmp", {"p/bad.bmp", "cut short", 0, 0}}});
  for (const Case& c : cases) {
    // An unused size or file leaves a blank line, which the parser passes over.
    std::string text =
        std::string("[Window Titles]\nWindow00=A\n[Window00]\n") + c.size + "\n" + c.file + "\n";
    Panel p = read(text, l);
    EXPECT_EQ(p.windows.at(0).width, c.w) << text;
    EXPECT_EQ(p.windows.at(0).height, c.h) << text;
    // An empty says is a demand too: that row must give no diagnostics at all.
    if (*c.says)
      EXPECT_NE(all(p).find(c.says), std::string::npos) << text << all(p);
    else
      EXPECT_EQ(all(p), "") << text;
  }
}

// With both keys given, the size comes from big.bmp, so the width is 100 and not 10. The note
// stands at the file_1024 line, the fifth.
TEST(panel_cfg, file_1024_is_drawn_and_said_so) {
  Panel p = read(
      "[Window Titles]\nWindow00=A\n[Window00]\nfile=small.bmp\nfile_1024=big.bmp\n",
      lookups_with({{"big.bmp", {"p/big.bmp", "", 100, 50}}, {"small.bmp", {"p/small.bmp", "", 10, 5}}}));
  EXPECT_EQ(p.windows[0].background, "big.bmp");
  EXPECT_EQ(p.windows[0].width, 100);
  ASSERT_EQ(p.diagnostics.size(), 1u);
  EXPECT_EQ(p.diagnostics[0].line, 5);
  EXPECT_EQ(p.diagnostics[0].severity, Severity::note);
}

// The percentages compare the box's shape with 418 x 366. At 418 x 300 the ratio is 366 / 300 =
// 1.22, so 22.0 % wider; at 400 x 366 it is 400 / 418 = 0.957, so 4.3 % narrower. X = 1000 lies
// wholly outside because the window's columns end at 999.
TEST(panel_cfg, gauge_lines_that_are_wrong_say_so_at_their_line) {
  struct Case {
    const char* line;
    Severity severity;
    const char* says;
  } cases[] = {
      {"guage07=Other!A, 0, 0", Severity::error,
       "guage07 is not a key the simulator reads, so this gauge is never loaded; write gauge07"},
      {"gauge07=Other.A, 0, 0", Severity::error, "the File.Gauge form with a dot is not read; write Other!A"},
      {"gauge07=Other, 0, 0", Severity::error, "expected File!Gauge"},
      {"gauge07=!A, 0, 0", Severity::error, "needs both names"},
      {"gauge07=Other!A, 0", Severity::error, "with whole numbers X and Y"},
      {"gauge07=Other!A, 1.5, 0", Severity::error, "with whole numbers X and Y"},
      {"gauge07=Other!A, 0, 0, 0", Severity::error, "the width '0'"},
      {"gauge07=Other!A, 0, 0, , 20", Severity::error, "a height without a width"},
      {"gauge07=Other!A, 99999, 0", Severity::error, "far outside any window"},
      {"gauge07=Morvaltine!Radio, 0, 0", Severity::error, "the module has no gauge Radio; it has Morvaltine"},
      {"gauge07=Morvaltine!Morvaltine, 0, 0, 418, 300", Severity::warning, "makes Morvaltine 22.0 % wider"},
      {"gauge07=Morvaltine!Morvaltine, 0, 0, 400, 366", Severity::warning, "4.3 % narrower"},
      {"gauge07=Morvaltine!Morvaltine, -10, 0", Severity::warning,
       "reaches outside Window00 (1000 x 800): the part outside is clipped"},
      {"gauge07=Morvaltine!Morvaltine, 1000, 0", Severity::warning, "lies wholly outside"},
      {"sise_mm=3,4", Severity::error, "sise_mm is not a key the simulator reads: size_mm"},
      {"visble=1", Severity::error, "visble is not a key the simulator reads: visible"},
      {"frobnicate=1", Severity::note, "key frobnicate is not one the bench knows"},
  };
  for (const Case& c : cases) {
    // Five fixed lines come first, so the line under test is number 6. gauge00 sits at 900,700,
    // clear of a full-size gauge placed at the origin.
    std::string text = std::string(
                           "[Window Titles]\nWindow00=A\n[Window00]\nsize_mm=1000,800\ngauge00=Other!B, 900, "
                           "700, 10, 10\n") +
                       c.line + "\n";
    Panel p = read(text);
    bool seen = false;
    // Searches instead of comparing the whole list, since a row may draw other diagnostics as
    // well: gauge07 straight after gauge00 also leaves a gap in the numbers.
    for (const Diagnostic& d : p.diagnostics)
      if (d.line == 6 && d.severity == c.severity && d.message.find(c.says) != std::string::npos) seen = true;
    EXPECT_TRUE(seen) << c.line << "\n" << all(p);
  }
  /* 418 x 366 scaled within 2 %: no warning */
  Panel fine = read(
      "[Window Titles]\nWindow00=A\n[Window00]\nsize_mm=1000,800\ngauge00=Morvaltine!Morvaltine, 0, 0, 420, "
      "368\n");
  EXPECT_EQ(all(fine), "");
}

// One text with many mistakes, to show that reading goes on after each and that one line can carry
// several. gauge00 covers 0 to 4 and gauge02 covers 5 to 9, so they touch without overlapping;
// gauge03, from 4 to 8, meets both.
TEST(panel_cfg, windows_past_a_gap_duplicates_and_missing_sections) {
  const std::string text =
      "[Window Titles]\n"          // 1
      "Window00=A\n"               // 2
      "Window02=C\n"               // 3: past the gap
      "Window02=again\n"           // 4: duplicate
      "Windw03=D\n"                // 5: misspelt
      "[Window00]\n"               // 6
      "size_mm=10,10\n"            // 7
      "size_mm=20,20\n"            // 8: duplicate, the first counts
      "gauge00=Other!A,0,0,5,5\n"  // 9
      "gauge02=Other!B,5,5,5,5\n"  // 10: gap
      "gauge03=Other!C,4,4,5,5\n"  // 11: overlaps both
      "[Window 01)\n"              // 12
      "[Window00]\n"               // 13: again
      "[Window05]\n"               // 14: no title
      "size_mm=1,1\n"              // 15
      "junk line\n"                // 16
      "[Window64]\n";              // 17
  Panel p = read(text);
  const panelcfg_test::Expected expected[] = {
      {3, Severity::error, "Window02 comes after a gap"},
      {3, Severity::warning, "Window02 has a title but no [Window02] section"},
      {4, Severity::warning, "duplicate key Window02"},
      {5, Severity::error, "Windw03 is not a key the simulator reads: Window03"},
      {8, Severity::warning, "duplicate key size_mm"},
      {10, Severity::note, "skip gauge01"},
      {11, Severity::note, "gauge03 overlaps gauge00 (line 9)"},
      {11, Severity::note, "gauge03 overlaps gauge02 (line 10)"},
      {12, Severity::error, "broken section header '[Window 01)'"},
      {13, Severity::warning, "[Window00] again: the simulator reads only the first one (line 6)"},
      {14, Severity::warning, "[Window05] has no title"},
      {16, Severity::error, "neither a [section], a key=value line nor a comment"},
      {17, Severity::error, "Window00 to Window63 only"},
  };
  panelcfg_test::expect_diagnostics(p, expected);
  // The first size_mm counts, and neither its duplicate nor the repeated [Window00] header
  // replaces it.
  EXPECT_EQ(p.window(0)->width, 10);
}

TEST(panel_cfg, bytes_of_any_code_page_pass_through_and_a_nul_is_no_text) {
  // The escape \xe9 ends before the g, which is no hex digit. The title keeps its raw bytes, and
  // conversion happens only on request: 0x80 is the euro sign in Windows-1252, three bytes in
  // UTF-8.
  Panel p = read("[Window Titles]\nWindow00=R\xe9glage \x80\n[Window00]\nsize_mm=1,1\n");
  EXPECT_EQ(p.windows[0].title, "R\xe9glage \x80");
  EXPECT_EQ(cp1252_to_utf8(p.windows[0].title), "R\xc3\xa9glage \xe2\x82\xac");
  EXPECT_EQ(all(p), "");

  // The length is given because a string built from a bare literal would stop at the NUL. The two
  // text lines take 16 and 11 bytes and the binary tail 4, which makes 31.
  Panel binary = parse_panel(std::string("[Window Titles]\nWindow00=A\n\x01\x02\0\x03", 31));
  ASSERT_EQ(binary.diagnostics.size(), 1u);
  EXPECT_EQ(binary.diagnostics[0].line, 3);
  EXPECT_NE(binary.diagnostics[0].message.find("not a panel.cfg text"), std::string::npos);
  EXPECT_TRUE(binary.has_errors());
}

TEST(panel_cfg, virtual_cockpits_are_listed_not_drawn) {
  Panel p = read(
      "[Window Titles]\nWindow00=A\n[Window00]\nsize_mm=1,1\n[VCockpit01]\ntexture=$VC\ngauge00=Other!A, 0, "
      "0, 9, 9\n");
  ASSERT_EQ(p.vcockpits.size(), 1u);
  EXPECT_EQ(p.vcockpits[0].gauges.size(), 1u);
  ASSERT_EQ(p.diagnostics.size(), 1u);
  EXPECT_EQ(p.diagnostics[0].line, 5);
  EXPECT_NE(p.diagnostics[0].message.find("virtual-cockpit texture"), std::string::npos);
}

// A number may be bare, zero-padded or written with the Window prefix; anything outside 0 to 63
// gives no value.
TEST(panel_cfg, window_numbers_and_the_default_window) {
  EXPECT_EQ(parse_window_number("3"), 3);
  EXPECT_EQ(parse_window_number("03"), 3);
  EXPECT_EQ(parse_window_number("Window12"), 12);
  EXPECT_EQ(parse_window_number("64"), std::nullopt);
  EXPECT_EQ(parse_window_number("-1"), std::nullopt);
  EXPECT_EQ(parse_window_number("x"), std::nullopt);
  Panel p = read(
      "[Window Titles]\nWindow00=A\nWindow01=B\n[Window00]\nsize_mm=9,9\n[Window01]\nsize_mm=500,500\n"
      "gauge00=Morvaltine!Morvaltine, 10, 10\n");
  ASSERT_NE(default_window(p), nullptr);
  // Window00 comes first but has no gauges; the window holding Morvaltine is chosen over it.
  EXPECT_EQ(default_window(p)->number, 1);
}

// A point has the box's corner taken off and is then scaled to 418 x 366. The expected values fit
// a pixel's centre being scaled: (12 + 0.5) * 418 / 209 = 25, where scaling its left edge would
// give 24.
TEST(panel_cfg, a_window_point_maps_through_the_placement) {
  Panel p = read(
      "[Window Titles]\nWindow00=A\n[Window00]\nsize_mm=1000,800\n"
      "gauge00=Morvaltine!Morvaltine, 100, 50, 209, 183\n"
      "gauge01=Morvaltine!Morvaltine, 500, 50, 836, 732\n");
  const Window& w = p.windows[0];
  /* half size: window (112, 61) is box (12, 11), the gauge's (25, 23) */
  auto a = gauge_point(w, 112, 61);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->line, 5);
  EXPECT_EQ(a->x, 25);
  EXPECT_EQ(a->y, 23);
  /* twice the size: box (51, 45) is the gauge's (25, 22) */
  auto b = gauge_point(w, 551, 95);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->line, 6);
  EXPECT_EQ(b->x, 25);
  EXPECT_EQ(b->y, 22);
  /* the first box's last pixel, and one past it; outside the window */
  auto edge = gauge_point(w, 308, 232);
  ASSERT_TRUE(edge);
  // 308 - 100 = 208 is the last of the box's 209 columns and 232 - 50 = 182 the last of its 183
  // rows, and they must reach the gauge's own last pixel.
  EXPECT_EQ(edge->x, 417);
  EXPECT_EQ(edge->y, 365);
  // 309 - 100 = 209 is one column too far, and the second box does not begin until 500.
  EXPECT_FALSE(gauge_point(w, 309, 100));
  // The second box runs on to 1335, so this point is inside the box; it is refused because the
  // window is only 1000 wide.
  EXPECT_FALSE(gauge_point(w, 1000, 100));
}
