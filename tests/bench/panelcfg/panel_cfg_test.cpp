/*
** Reading panel.cfg text and resolving it against what the lookups found: the
** forms the simulator accepts, and each mistake at its line.
*/
#include "bench/panelcfg/panel_cfg.h"

#include <gtest/gtest.h>

#include <fstream>

#include "bench/panelcfg/text.h"
#include "tests/bench/panelcfg/diagnostics_check.h"

using namespace bench::panelcfg;

namespace {

// The lookups stand for what a search of the disk would have found, so the panels here need no
// files. Nothing is put in the gauges and pictures maps: a gauge file without an entry in gauges
// gives no warning, while an entry with an empty path counts as looked for and not found.
PanelLookups lookups_with(std::map<std::string, BitmapInfo> bitmaps) {
  PanelLookups l;
  l.bitmaps = std::move(bitmaps);
  // Morvaltine!Radio is an error against this list, while Morvaltine!MORVALTINE passes: the names
  // are matched whatever their case.
  l.module_gauges = {"Morvaltine"};
  l.module_known = true;
  return l;
}

// Parsing comes first because resolve() works on the windows and lines it has filled in; resolve()
// then adds to the same Panel what depends on the lookups, such as a size taken from a bitmap.
// Tests of the bytes alone call parse_panel() directly.
Panel read(const std::string& text, const PanelLookups& lookups = lookups_with({})) {
  Panel p = parse_panel(text);
  resolve(p, lookups);
  return p;
}

// The diagnostics as one string: compared with "" it proves that there are none, and after << it
// shows in a failure what was reported instead.
std::string all(const Panel& p) { return panelcfg_test::all_diagnostics(p); }

}  // namespace

// CRLF and bare LF are mixed in one text, so each line has to be ended on its own and not by one
// style chosen for the whole file.
TEST(panel_cfg, reads_sections_keys_and_gauges_whatever_their_case_spacing_and_endings) {
  const std::string text =
      "; a comment\r\n"
      "[window titles]\r\n"
      "WINDOW00 = Main\r\n"
      "  // indented comment\n"
      "[WINDOW00]\n"
      "Size_MM = 640 , 480 // design units\r\n"
      "GAUGE00 = Morvaltine!Morvaltine ,  10 , +20 , 209 // half size\r\n"
      "gauge01=Other!Clock,300,300,30,40,7,8\n"
      "ident=VOR/DME // a slash alone is no comment\n";
  Panel p = read(text);
  // Passing the same string as the message prints the diagnostics in full when the comparison
  // fails.
  EXPECT_EQ(all(p), "") << all(p);
  ASSERT_EQ(p.windows.size(), 1u);
  const Window& w = p.windows[0];
  EXPECT_EQ(w.title, "Main");
  EXPECT_EQ(w.line, 5);
  EXPECT_EQ(w.width, 640);
  EXPECT_EQ(w.height, 480);
  // An ASSERT, because the references to gauges[0] and gauges[1] below would be out of range with
  // fewer gauges.
  ASSERT_EQ(w.gauges.size(), 2u);
  const GaugeLine& m = w.gauges[0];
  EXPECT_EQ(m.line, 7);
  EXPECT_TRUE(m.morvaltine);
  EXPECT_EQ(m.gauge, "Morvaltine");
  EXPECT_EQ(m.x, 10);
  // The text says +20: a plus sign is part of a whole number and does not make the position
  // unreadable.
  EXPECT_EQ(m.y, 20);
  /* a width alone keeps 418 x 366: 209 wide is 183 high */
  EXPECT_EQ(m.box_w, 209);
  EXPECT_EQ(m.box_h, 183);
  const GaugeLine& o = w.gauges[1];
  // The number comes from the key, gauge01, and not from the place in the vector.
  EXPECT_EQ(o.number, 1);
  EXPECT_EQ(o.file, "Other");
  // After X, Y, width and height the rest of the line is one parameter: the comma in 7,8 belongs
  // to it and does not split it again.
  EXPECT_EQ(o.parameter, "7,8");
  EXPECT_FALSE(o.morvaltine);
  // The section has four keys, but size_mm and the two gauge lines have fields of their own, so
  // ident is the one left among the settings.
  ASSERT_EQ(w.settings.size(), 1u);
  EXPECT_EQ(w.settings[0].value, "VOR/DME");
  // The newline that ends the ninth line does not open an empty tenth one.
  EXPECT_EQ(p.lines.size(), 9u);
}

// With W,H the size is as written. With W alone the height keeps the bitmap's shape: 300 wide from
// 64 x 32 is 300 * 32 / 64 = 150, and from 400 x 350 it is 262.5, rounded to 263. With no size_mm
// the bitmap's own size is used.
TEST(panel_cfg, sizes_come_from_size_mm_or_the_bitmap) {
  struct Case {
    const char* size; /* the size_mm line, or "" */
    const char* file; /* the file line, or "" */
    // A size that is refused leaves both at 0: 0,200 does not keep its 200, and 5000,200 is not
    // cut down to 4096.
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
      {"size_mm=5000,200", "", 0, 0, "the bench draws windows up to 4096"},
      {"size_mm=300", "file=odd.bmp", 300, 263, ""}, /* 262.5 rounded up */
  };
  // Three outcomes of a bitmap lookup: a path and a size, an empty entry for a file that was not
  // found, and a path with an error text for one that was found but cannot be read. The last still
  // lets size_mm=300,200 give the window its size.
  PanelLookups l = lookups_with({{"a.bmp", {"p/a.bmp", "", 64, 32}},
                                 {"odd.bmp", {"p/odd.bmp", "", 400, 350}},
                                 {"missing.bmp", {}},
                                 {"bad.bmp", {"p/bad.bmp", "cut short", 0, 0}}});
  for (const Case& c : cases) {
    // An empty size or file leaves a blank line in the section, which gives no diagnostic, so each
    // row's text keeps the same five lines.
    std::string text =
        std::string("[Window Titles]\nWindow00=A\n[Window00]\n") + c.size + "\n" + c.file + "\n";
    Panel p = read(text, l);
    // at(0) throws when no window was read, where an index would run past the end of the vector.
    EXPECT_EQ(p.windows.at(0).width, c.w) << text;
    EXPECT_EQ(p.windows.at(0).height, c.h) << text;
    // A row with a text needs it somewhere among the diagnostics and allows others beside it; a
    // row without one allows no diagnostic at all.
    if (*c.says)
      EXPECT_NE(all(p).find(c.says), std::string::npos) << text << all(p);
    else
      EXPECT_EQ(all(p), "") << text;
  }
}

// Both keys are given and both bitmaps exist, so the result shows a choice between them and not a
// fallback. The size follows the bitmap that is drawn: 100 wide from big.bmp, not 10 from
// small.bmp.
TEST(panel_cfg, file_1024_is_drawn_and_said_so) {
  Panel p = read(
      "[Window Titles]\nWindow00=A\n[Window00]\nfile=small.bmp\nfile_1024=big.bmp\n",
      lookups_with({{"big.bmp", {"p/big.bmp", "", 100, 50}}, {"small.bmp", {"p/small.bmp", "", 10, 5}}}));
  EXPECT_EQ(p.windows[0].background, "big.bmp");
  EXPECT_EQ(p.windows[0].width, 100);
  ASSERT_EQ(p.diagnostics.size(), 1u);
  // The note stands at the file_1024 line, the fifth, and not at the section or the file line.
  EXPECT_EQ(p.diagnostics[0].line, 5);
  EXPECT_EQ(p.diagnostics[0].code, "file-1024");
  EXPECT_EQ(p.diagnostics[0].severity, Severity::note);
}

/* Each panel gives exactly these diagnostics: line, severity, code and a piece of
   the text. Severities follow one rule: an error only for what the simulator
   certainly ignores or breaks, a warning for a probable unintended consequence,
   a note for information and what is not documented. */
TEST(panel_cfg, each_panel_gives_exactly_its_diagnostics) {
  using E = panelcfg_test::Expected;
  // Short names keep the table readable: each row is a line, a severity, a code and, where it
  // matters, a piece of the message.
  constexpr auto error = Severity::error, warning = Severity::warning, note = Severity::note;
  /* a window 1000 x 800, its gauges from line 5 */
  const std::string head = "[Window Titles]\nWindow00=A\n[Window00]\nsize_mm=1000,800\n";
  // The stretch figures compare a box with the shape 418 x 366. 418 x 300 is 366 / 300 = 1.22
  // times as wide for its height, so 22.0 % wider; 400 x 366 is 400 / 418 = 0.957, so 4.3 %
  // narrower; 420 x 368 is less than 0.1 % off and gives no warning.
  struct Case {
    const char* name;
    // The limit of 4096 counts the value after expansion, without its key. In at, 7 characters of
    // Other!A, 4077 blanks and 12 of numbers make 4096, which is read; past has one blank more. In
    // tail the value is 4091 long, and the Other! written on the gauge line brings it to 4097.
    std::string text;
    // Boxes end before their right and bottom edge. A 9 x 9 gauge at 0, 0 covers 0 to 8, so one at
    // 9, 9 misses it but touches the one at 1, 1. A gauge 366 high at y = 500 ends at 866, which
    // is 66 past a window 800 high.
    std::vector<E> expected;
    // The key is the file name as the gauge line writes it before the !, and the value is the path
    // found, or an empty one with the places tried. Rows that leave this out get no warning about
    // gauge files.
    std::map<std::string, GaugeSearch> gauges = {};
    // Keyed by picture_key() of the file and the gauge name together, since one gauge file can
    // hold several gauges.
    std::map<std::string, PictureInfo> pictures = {};
  } cases[] = {
      {"both spellings of the ratio; a ratio of 1 beside window_size says nothing",
       head + "window_size=0.5,0.5\nwindowsize_ratio=1.0\n",
       {}},
      {"another ratio beside window_size is ignored: a note",
       head + "window_size=0.5,0.5\nwindow_size_ratio=0.75\n",
       {{6, note, "ratio-ignored"}}},
      {"position and window_pos: documented, window_pos wins",
       head + "position=7\nwindow_pos=0.0,0.5\n",
       {{5, note, "position-ignored"}}},
      {"gauges loaded for their logic or sound, 0 x 0",
       head +
           "gauge00=Sound!Sound, 0, 0, 0, 0, .\\Some\\Path\\Sound.ini\ngauge01=code!initandlogic,0,0,0,0\n",
       {{5, note, "gauge-invisible", "loaded but not drawn"}, {6, note, "gauge-invisible"}}},
      {"an invisible gauge's file is looked for; it is never clipped nor overlapped",
       head + "gauge00=Sound!Sound, 2000, 0, 0, 0\ngauge01=Other!A, 0, 0, 9, 9\ngauge02=Gone!X, 1, 1, 0, 0\n",
       {{5, note, "gauge-invisible"}, {7, note, "gauge-invisible"}, {7, warning, "gauge-file-missing"}},
       {{"Gone", {"", {"G/Gone.gau"}}}, {"Sound", {"G/Sound.gau", {}}}}},
      {"an invisible gauge is not drawn, so its file's picture is never a box",
       head + "gauge00=Sound!Sound, 0, 0, 0, 0, .\\Some\\Path\\Sound.ini\n",
       {{5, note, "gauge-invisible"}},
       {{"Sound", {"G/Sound.gau", {}}}},
       {{picture_key("Sound", "Sound"), PictureInfo{false, 0, 0, "", "it has no gauge of that name"}}}},
      {"a gauge file and no position",
       head + "gauge00=FCS!FCS_Main, // main gauge\n",
       {{5, note, "gauge-no-position", "no position after FCS!FCS_Main: a gauge loaded for its logic"}}},
      {"the dot form, its file not there",
       head + "gauge00=Other.Clock, 0, 0, 9, 9\n",
       {{5, note, "dot-form", "1998 form"}}},
      {"the dot form, its file there: a fix-it",
       head + "gauge00=Other.Clock, 0, 0, 9, 9\n",
       {{5, note, "dot-form", "G/Other.gau is there: write Other!Clock"}},
       {{"Other", {"G/Other.gau", {}}}}},
      {"one missing file on many lines: one warning at its first line",
       head + "gauge00=Gone!A, 0, 0, 9, 9\ngauge01=Gone!B, 10, 0, 9, 9\ngauge02=Gone!C, 20, 0, 9, 9\n"
              "gauge03=Here!D, 30, 0, 9, 9\n",
       {{5, warning, "gauge-file-missing", "Gone not found; tried G/Gone.gau (2 other lines name it too)"}},
       {{"Gone", {"", {"G/Gone.gau"}}}, {"Here", {"G/Here.gau", {}}}}},
      {"Morvaltine not installed: a note, once",
       head + "gauge00=Morvaltine!Morvaltine, 0, 0\ngauge01=Morvaltine!morvaltine, 500, 400\n",
       {{5, note, "module-not-installed", "(1 other line names it too)"}},
       {{"Morvaltine", {"", {"G/Morvaltine.gau"}}}}},
      {"keys misspelt and near misses, with fix-its; keys of later simulators are notes",
       head + "guage01=Other!A, 0, 0, 5, 5\nwindow_sise=1,1\nvisble=1\nframe_rate=20\nalpha_blend=0.5\n"
              "gauge1000=Other!B, 0, 0, 5, 5\nwnidow_pos=0.1,0.1\n",
       {{5, error, "key-misspelt", "write gauge01"},
        {6, warning, "key-near-miss", "window_size is, one letter away"},
        {7, warning, "key-near-miss", "visible is"},
        {8, note, "key-unknown"},
        {9, note, "key-unknown"},
        {10, note, "key-unknown", "gauge1000"},
        {11, warning, "key-near-miss", "window_pos is, one letter away"}}},
      {"gauge lines the simulator cannot load, and those whose outcome is not documented",
       head + "gauge00=!A, 0, 0\ngauge01=Other!, 0, 0, 5, 5\ngauge02=Other, 10, 0, 5, 5\ngauge03=Other!A, "
              "1.5, 0\n"
              "gauge04=Other!A, -5000, 0\ngauge05=Other!A, -2147483648, 0\ngauge06=Other!A, 0, 0, -4\n"
              "gauge07=Other!A, 20, 20, , 20\ngauge08=Other!A, 0, 4097\n",
       {{5, error, "gauge-no-file"},
        {6, note, "gauge-name-missing"},
        {7, note, "gauge-name-missing"},
        {8, note, "gauge-no-position", "no whole numbers X, Y after Other!A"},
        {9, warning, "gauge-far-outside", "-5000, 0 lies far outside"},
        {10, warning, "gauge-far-outside", "-2147483648, 0"},
        {11, note, "gauge-size", "the width '-4'"},
        {12, note, "gauge-size", "a height without a width"},
        {13, warning, "gauge-far-outside"}}},
      {"Morvaltine's name and shape, clipping and the window's edges",
       head + "gauge00=Morvaltine!Radio, 0, 0\ngauge01=Morvaltine!MORVALTINE, 0, 0, 418, 300\n"
              "gauge02=Morvaltine!Morvaltine, 0, 500, 400, 366\ngauge03=Morvaltine!Morvaltine, -418, 0\n"
              "gauge04=Morvaltine!Morvaltine, -10, 0, 10\ngauge05=Morvaltine!Morvaltine, 1000, 0\n"
              "gauge06=Morvaltine!Morvaltine, 990, 0, 420, 368\n",
       {{5, error, "module-gauge", "the module has no gauge Radio; it has Morvaltine"},
        {6, warning, "gauge-stretched", "makes Morvaltine 22.0 % wider"},
        {6, note, "gauge-overlap", "gauge01 overlaps gauge00 (line 5); it is drawn over it"},
        {7, warning, "gauge-stretched", "4.3 % narrower"},
        {7, warning, "gauge-clipped", "reaches 66 past the edge of Window00 (1000 x 800)"},
        {8, warning, "gauge-outside", "never seen"},
        {9, warning, "gauge-outside"}, /* ending at x = 0 */
        {9, note, "gauge-overlap"},
        {10, warning, "gauge-outside"},
        {11, warning, "gauge-clipped"},
        {11, note, "gauge-overlap"}}},
      {"overlaps: the first three named, the rest counted",
       head + "gauge00=Other!A, 0, 0, 9, 9\ngauge01=Other!A, 1, 1, 9, 9\ngauge02=Other!A, 2, 2, 9, 9\n"
              "gauge03=Other!A, 3, 3, 9, 9\ngauge04=Other!A, 4, 4, 9, 9\ngauge05=Other!A, 100, 100, 9, 9\n"
              "gauge06=Other!A, 9, 9, 9, 9\n",
       {{6, note, "gauge-overlap"},
        {7, note, "gauge-overlap",
         "gauge02 overlaps gauge00 (line 5), gauge01 (line 6); it is drawn over them"},
        {8, note, "gauge-overlap"},
        {9, note, "gauge-overlap", "gauge00 (line 5), gauge01 (line 6), gauge02 (line 7) and 1 more;"},
        {11, note, "gauge-overlap",
         "gauge06 overlaps gauge01 (line 6), gauge02 (line 7), gauge03 (line 8) and "
         "1 more"}}},
      {"gauge numbers past 99 are read, a gap is a note, a duplicate renumbered",
       head + "gauge00=Other!A, 0, 0, 5, 5\ngauge100=Other!B, 100, 0, 5, 5\ngauge100=Other!C, 200, 0, 5, 5\n",
       {{6, note, "gauge-number-gap", "skip gauge01"},
        {7, warning, "duplicate-key", "the simulator reads the first one only"}}},
      {"windows past a gap, duplicates, broken headers and sections without titles",
       "[Window Titles]\nWindow00=A\nWindow02=C\nWindow02=again\nWindw03=D\n[Window00]\nsize_mm=10,10\n"
       "size_mm=20,20\n[Window 01)\n[Window00]\n[Window05]\nsize_mm=1,1\njunk line\n=value\n[Window64]\n"
       "[Window02] // the radios\n",
       {{3, error, "window-gap", "Window02 comes after a gap"},
        {4, warning, "duplicate-key", "duplicate key Window02"},
        {5, error, "key-misspelt", "Windw03 is not a key the simulator reads: Window03"},
        {8, warning, "duplicate-key", "duplicate key size_mm"},
        {9, warning, "section-broken", "broken section header '[Window 01)'"},
        {10, warning, "section-repeated", "only the first one (line 6)"},
        {11, warning, "section-no-title", "[Window05] has no title"},
        {13, note, "line-unreadable", "neither a [section]"},
        {14, note, "line-unreadable", "a value without a key"},
        {15, error, "window-number", "Window00 to Window63 only"},
        {16, warning, "window-no-size"}}},
      {"Window63 is a window; a title with no section; text after a header; a key before any",
       "k=v\n[Window Titles]\nWindow00=A\nWindow63=Last\nWindow01=B\nTitle=x\n[Window00] more\nsize_mm=5,5\n"
       "[Window63]\nsize_mm=5,5\n",
       {{1, warning, "key-before-section"},
        {4, error, "window-gap", "Window63 comes after a gap"},
        {5, note, "title-no-section", "Window01 has a title but no [Window01] section"},
        {6, note, "key-unknown", "is not a window title"},
        {7, note, "section-text-after", "'more'"}}},
      {"no [Window Titles] at all: the whole file",
       "[Window00]\nsize_mm=5,5\n",
       {{0, error, "no-window-titles"}}},
      {"only virtual cockpits: no window, nothing missing",
       "[VCockpit01]\ntexture=$VC\nguage00=Other!A, 0, 0\n",
       {{1, note, "no-2d-window", "Morvaltine needs a 2D window to be placed"},
        {1, note, "vc-no-size"},
        {3, error, "key-misspelt"}}},
      {"a zoom window: a negative origin reaching outside is a crop",
       "[Window Titles]\nWindow00=Zoom\n[Window00]\nsize_mm=555,555\ngauge00=X!DU, -57, -48, 677, 636\n"
       "gauge01=X!DU, 10, -5, 20, 20\n",
       {{5, note, "gauge-cropped",
         "starts at -57, -48, outside Window00 (555 x 555): the window shows the part"},
        {6, note, "gauge-cropped"},
        {6, note, "gauge-overlap"}}},
      {"rounding: up to 3 pixels past the right or bottom edge is no warning, 4 is",
       head + "gauge00=Other!A, 990, 0, 10, 10\ngauge01=Other!A, 990, 20, 13, 10\ngauge02=Other!A, 990, 40, "
              "14, 10\n"
              "gauge03=Other!A, 0, 797, 10, 6\ngauge04=Other!A, 20, 797, 10, 7\n",
       {{7, warning, "gauge-clipped", "gauge02 reaches 4 past the edge of Window00 (1000 x 800)"},
        {9, warning, "gauge-clipped", "reaches 4 past"}}},
      {"stray lines: skipped, a note; one edit from a key line or a header, a warning with its fix",
       head +
           "Instrument Lighting\ngauge00 Other!A, 1, 1, 5, 5\nvisible 0\nWindow01]\nvisible to the pilot\n",
       {{5, note, "line-unreadable", "'Instrument Lighting'; the simulator skips it"},
        {6, warning, "line-near-miss", "one edit from a key=value line"},
        {7, warning, "line-near-miss"},
        {8, warning, "line-near-miss", "one edit from a section header"},
        {9, note, "line-unreadable"}}},
      {"keys after a broken header belong to no section, not to the one before it",
       "[Window Titles]\nWindow00=A\nWindow01=B\n[Window00]\nsize_mm=10,10\n[Window01\nsize_mm=20,20\n",
       {{3, note, "title-no-section"}, {6, warning, "section-broken"}}},
      {"characters put in front of gaugeNN or WindowNN switch the line off on purpose: a note",
       "[Window Titles]\nWindow00=A\nxWindow01=B\n_window02=C\n[Window00]\nsize_mm=1000,800\n"
       "xgauge00=Other!A, 0, 0, 5, 5\n_gauge01=Other!A, 0, 0, 5, 5\noldGauge02=Other!A, 0, 0, 5, 5\n"
       ";gauge03=Other!A, 0, 0, 5, 5\nxgauge4=Other!A\n",
       {{3, note, "key-switched-off",
         "xWindow01 is not a key the simulator reads, so the line is switched off "
         "(Window01 without the characters in front)"},
        {4, note, "key-switched-off", "(window02 without"},
        {7, note, "key-switched-off",
         "xgauge00 is not a key the simulator reads, so the line is switched off "
         "(gauge00 without the characters in front)"},
        {8, note, "key-switched-off", "(gauge01 without"},
        {9, note, "key-switched-off", "(Gauge02 without"},
        {11, note, "key-switched-off", "(gauge4 without"}}},
      {"a title key with characters in front and no window number is unknown",
       "[Window Titles]\nWindow00=A\nxWindow0001=B\n[Window00]\nsize_mm=10,10\n",
       {{3, note, "key-unknown", "is not a window title"}}},
      {"a misspelling is no switch: it stays an error, and a key with no number is unknown",
       head + "guage01=Other!A, 0, 0, 5, 5\ngauge1a=Other!A, 0, 0, 5, 5\ngauges01=Other!A, 0, 0, 5, 5\n"
              "xgauge0001=Other!A, 0, 0, 5, 5\n",
       {{5, error, "key-misspelt", "write gauge01"},
        {6, note, "key-unknown"},
        {7, error, "key-misspelt", "write gauge01"},
        {8, note, "key-unknown"}}},
      {"a virtual cockpit's htmlgaugeNN is a key of its own, not a gauge switched off",
       "[Window Titles]\nWindow00=A\n[Window00]\nsize_mm=10,10\n[VCockpit01]\ntexture=$VC\nsize_mm=64,64\n"
       "htmlgauge00=x/y.html, 0, 0, 5, 5\n",
       {{5, note, "vcockpit", "0 gauges and 1 HTML gauge of later simulators, not drawn"}}},
      {"a key one letter off whose value has no ! is still misspelt",
       head + "gauje02=Other.Clock, 0, 0, 5, 5\n",
       {{5, error, "key-misspelt", "write gauge02"}}},
      {"background_color at the ends of its range", head + "background_color=255,0,255\n", {}},
      {"[Strings] expanded past the longest line the reader takes",
       head + "gauge00=%long%%long%, 1, 1\ngauge01=%long%, 1, 1\n[Strings]\nlong=Other!" +
           std::string(2100, 'x') + "\n",
       {{5, error, "string-too-long", "past 4096 characters"}}},
      {"[Strings]: a line of exactly 4096 characters expanded is read, one more is not",
       head + "gauge00=%at%\ngauge01=%past%\ngauge02=Other!%tail%\n[Strings]\nat=Other!A" +
           std::string(4077, ' ') + ", 0, 0, 5, 5\npast=Other!A" + std::string(4078, ' ') +
           ", 9, 9, 5, 5\ntail=A" + std::string(4076, ' ') + ", 20, 20, 5, 5\n",
       {{6, error, "string-too-long"}, {7, error, "string-too-long"}}},
      {"virtual cockpits count their html gauges",
       "[VCockpit01]\ntexture=$VC\nsize_mm=64,64\nhtmlgauge00=Asobo/A.html, 0, 0, 10, "
       "10\nhtmlgauge01=Asobo/B.html, 0, "
       "0, 10, 10\n",
       {{1, note, "no-2d-window"},
        {1, note, "vcockpit", "0 gauges and 2 HTML gauges of later simulators, not drawn"}}},
      {"a panel with no 2D window: one note, not one per title",
       "[Window Titles]\nWindow00=Virtual Cockpit\nWindow01=Mini\n[VCockpit01]\ngauge00=Other!A, 0, 0, 9, "
       "9\n",
       {{2, note, "no-2d-window", "Morvaltine needs a 2D window to be placed"}, {4, note, "vc-no-size"}}},
      {"tab-separated lines are read", head + "gauge00\t=\tOther!A,\t1,\t2,\t5,\t5\t// tabs\n", {}},
      {"sizes: unreadable, too large and derived past 4096; background_color",
       "[Window Titles]\nWindow00=A\nWindow01=B\nWindow02=C\n[Window00]\nsize_mm=0,200\n[Window01]\n"
       "size_mm=5000,200\n[Window02]\nfile=tall.bmp\nsize_mm=4000\nbackground_color=300,0,0\n",
       {{6, warning, "size-mm"},
        {5, warning, "window-no-size"},
        {8, note, "window-too-large", "5000 x 200"},
        {11, note, "window-too-large", "4000 x 8000"},
        {12, note, "background-color"}}},
  };
  for (const Case& c : cases) {
    // For the row of derived sizes: tall.bmp is 100 x 200, so size_mm=4000 alone gives a height of
    // 4000 * 200 / 100 = 8000, past the 4096 the bench draws. The other rows do not name it.
    PanelLookups l = lookups_with({{"tall.bmp", {"p/tall.bmp", "", 100, 200}}});
    // Both maps have to be in place before read(), because resolve() runs inside it.
    l.gauges = c.gauges;
    l.pictures = c.pictures;
    Panel p = read(c.text, l);
    panelcfg_test::expect_diagnostics(p, c.expected, std::string(c.name) + "\n");
  }
}

// A fix holds whole lines: the text replaces everything on the line with that number, so
// indentation, blanks around the = and a trailing comment have to come back in it. A number is
// chosen against the whole window: guage01 becomes gauge03 where gauge01 and gauge02 are taken,
// even though gauge02 comes later in the text.
TEST(panel_cfg, fix_its_give_each_line_its_new_content) {
  struct Case {
    const char* name;
    std::string text;
    // The rows may give other diagnostics as well; only the fix of the one with this code is
    // compared.
    std::string_view code;
    // An empty list says that the diagnostic is given but offers no fix, which is not the same as
    // no diagnostic. One fix can span lines: closing a gap in the titles changes the later titles
    // and the section headers that belong to them together, or a title would lose its section.
    std::vector<FixLine> fix;
    // Needed for the dot form, whose fix depends on the file being there. The path found is
    // G/other.GAU, yet the new line keeps the spelling Other that the user wrote.
    std::map<std::string, GaugeSearch> gauges = {};
  } cases[] = {
      {"a misspelt gauge key keeps its number where it is free",
       "[Window Titles]\nWindow00=A\n[Window00]\nsize_mm=9,9\n  guage01 = Other!A, 0, 0, 5, 5 // x\n",
       "key-misspelt",
       {{5, "  gauge01 = Other!A, 0, 0, 5, 5 // x"}}},
      {"a misspelt gauge key whose number is taken gets the next free one",
       "[Window Titles]\nWindow00=A\n[Window00]\nsize_mm=9,9\ngauge01=Other!A, 0, 0, 5, 5\n"
       "guage01=Other!B, 0, 0, 5, 5\ngauge02=Other.C, 0, 0, 5, 5\n",
       "key-misspelt",
       {{6, "gauge03=Other!B, 0, 0, 5, 5"}}},
      {"a misspelt gauge999 keeps its number: the highest the simulator reads",
       "[Window Titles]\nWindow00=A\n[Window00]\nsize_mm=9,9\nguage999=Other!A, 0, 0, 5, 5\n",
       "key-misspelt",
       {{5, "gauge999=Other!A, 0, 0, 5, 5"}}},
      {"a duplicate after gauge998 becomes gauge999",
       "[Window Titles]\nWindow00=A\n[Window00]\nsize_mm=9,9\ngauge998=Other!A, 0, 0, 5, 5\n"
       "gauge998=Other!B, 0, 0, 5, 5\n",
       "duplicate-key",
       {{6, "gauge999=Other!B, 0, 0, 5, 5"}}},
      {"a stray gauge line: its blank becomes =",
       "[Window Titles]\nWindow00=A\n[Window00]\nsize_mm=9,9\n  gauge00\tOther!A, 0, 0, 5, 5\n",
       "line-near-miss",
       {{5, "  gauge00=Other!A, 0, 0, 5, 5"}}},
      {"a header without its [",
       "[Window Titles]\nWindow00=A\n[Window00]\nsize_mm=9,9\n Window01] // b\n",
       "line-near-miss",
       {{5, " [Window01] // b"}}},
      {"a header without its ]",
       "[Window Titles]\nWindow00=A\n[Window00]\nsize_mm=9,9\n[Window01 \n",
       "section-broken",
       {{5, "[Window01]"}}},
      {"no fix for a broken header that is not a name alone",
       "[Window Titles]\nWindow00=A\n[Window00]\nsize_mm=9,9\n[Window 01)\n",
       "section-broken",
       {}},
      {"a near-miss window key",
       "[Window Titles]\nWindow00=A\n[Window00]\nWindow_Sise=9,9\n",
       "key-near-miss",
       {{4, "window_size=9,9"}}},
      {"a misspelt title key",
       "[Window Titles]\nWindow00=A\nWindw01=B\n[Window00]\nsize_mm=9,9\n",
       "key-misspelt",
       {{3, "Window01=B"}}},
      {"the dot form where the file is there",
       "[Window Titles]\nWindow00=A\n[Window00]\nsize_mm=9,9\ngauge00 = Other.Clock , 0, 0 // c.d\n",
       "dot-form",
       {{5, "gauge00 = Other!Clock , 0, 0 // c.d"}},
       {{"Other", {"G/other.GAU", {}}}}},
      {"a duplicate gauge key: past the highest number of the window, counting keys of wrong lines",
       "[Window Titles]\nWindow00=A\n[Window00]\nsize_mm=9,9\ngauge00=Other!A, 0, 0, 5, 5\n"
       "gauge04=Other.B, 0, 0, 5, 5\nGauge00=Other!C, 0, 0, 5, 5\n",
       "duplicate-key",
       {{7, "Gauge05=Other!C, 0, 0, 5, 5"}}},
      {"a gap in the titles: later titles and their headers renumbered down",
       "[Window Titles]\nWindow00=A\nWindow02=C ; c\nWindow05=F\n[Window00]\nsize_mm=9,9\n[Window02]\n"
       "size_mm=9,9\n [window05] // f\nsize_mm=9,9\n",
       "window-gap",
       {{3, "Window01=C ; c"}, {4, "Window02=F"}, {7, "[Window01]"}, {9, " [Window02] // f"}}},
      {"no gap fix when an untitled section stands at a number it would take",
       "[Window Titles]\nWindow00=A\nWindow02=C\n[Window00]\nsize_mm=9,9\n[Window01]\nsize_mm=9,9\n"
       "[Window02]\nsize_mm=9,9\n",
       "window-gap",
       {}},
  };
  for (const Case& c : cases) {
    PanelLookups l = lookups_with({});
    l.gauges = c.gauges;
    Panel p = read(c.text, l);
    // The pointer leads into p.diagnostics, so p must stay unchanged while d is in use. Where
    // several diagnostics share the code, the loop leaves the last of them.
    const Diagnostic* d = nullptr;
    for (const Diagnostic& x : p.diagnostics)
      if (x.code == c.code) d = &x;
    // An ASSERT ends the whole test, rows still to come included, but d is dereferenced on the
    // next line and may not be null there.
    ASSERT_NE(d, nullptr) << c.name << "\n" << all(p);
    // Equal sizes are required first, because the loop below indexes both lists with one counter.
    ASSERT_EQ(d->fix.size(), c.fix.size()) << c.name << "\n" << all(p);
    for (size_t i = 0; i < c.fix.size(); ++i) {
      EXPECT_EQ(d->fix[i].line, c.fix[i].line) << c.name;
      EXPECT_EQ(d->fix[i].text, c.fix[i].text) << c.name;
    }
  }
}

// The simulator creates windows from Window00 up to the first number without a title. Window02 has
// a title and a section, but with no Window01 it is not created; it is still read and kept, with
// the reason in why.
TEST(panel_cfg, windows_know_whether_the_simulator_creates_them) {
  Panel p = read(
      "[Window Titles]\nWindow00=A\nWindow02=C\n[Window00]\nsize_mm=9,9\n[Window02]\nsize_mm=9,9\n"
      "[Window03]\nsize_mm=9,9\n");
  // window() takes the number in the header, not an index: window(3) is found although the panel
  // has three windows, whose indexes end at 2.
  EXPECT_TRUE(p.window(0)->created);
  EXPECT_FALSE(p.window(2)->created);
  EXPECT_EQ(p.window(2)->why, "after a gap");
  // Window03 also lies after the gap, but the lack of a title is the reason given.
  EXPECT_EQ(p.window(3)->why, "no title");
  Panel untitled = read("[Window00]\nsize_mm=9,9\n");
  // With the titles section absent, that is the reason, rather than a missing title for each
  // window.
  EXPECT_EQ(untitled.window(0)->why, "no [Window Titles]");
}

TEST(panel_cfg, every_encoding_reads_as_the_same_text) {
  /* a title in e-acute, a misspelt key and a gap: the same diagnostics and windows */
  const std::string ascii_head = "[Window Titles]\r\nWindow00=R";
  // The text is cut at the accented letter because that letter is the one part whose bytes differ
  // between windows-1252 and UTF-8.
  const std::string rest =
      "glage\r\nWindow02=B\r\n[Window00]\r\nsize_mm=9,9\r\nguage00=Other!A, 0, 0, 5, 5\r\n[Window02]\r\n";
  const std::string cp1252 = ascii_head + "\xe9" + rest;
  const std::string utf8 = ascii_head + "\xc3\xa9" + rest;
  // Widening each byte with a zero high byte is right here because ASCII and 0xE9 have the same
  // value in Unicode. It would be wrong for the bytes 0x80 to 0x9F, which windows-1252 maps
  // elsewhere: 0x80 is U+20AC.
  auto utf16 = [&](bool le) {
    // The byte order mark comes first, FF FE for little endian and FE FF for big endian; the
    // reader tells the encoding by it.
    std::string out = le ? "\xff\xfe" : "\xfe\xff";
    for (char c : ascii_head + "\xe9" + rest) {
      const char hi = 0, lo = c;
      out += le ? lo : hi;
      out += le ? hi : lo;
    }
    return out;
  };
  const Panel reference = read(cp1252);
  // The three are the gap before Window02, the misspelt guage00 and the [Window02] section without
  // a size.
  ASSERT_EQ(reference.diagnostics.size(), 3u) << all(reference);
  struct Case {
    const char* name;
    std::string bytes;
    Encoding encoding;
    std::string_view json_name; /* as --json names it */
  } cases[] = {
      {"UTF-8 with a mark", "\xef\xbb\xbf" + utf8, Encoding::utf8_bom, "utf-8"},
      {"UTF-16 LE", utf16(true), Encoding::utf16le, "utf-16le"},
      {"UTF-16 BE", utf16(false), Encoding::utf16be, "utf-16be"},
  };
  // STREQ compares the characters of two C strings, where EQ would compare their addresses. The
  // json_name below is a string_view, so EQ compares content there.
  EXPECT_STREQ(encoding_name(reference.encoding), "windows-1252");
  for (const Case& c : cases) {
    Panel p = read(c.bytes);
    EXPECT_EQ(p.encoding, c.encoding) << c.name;
    EXPECT_EQ(encoding_name(p.encoding), c.json_name) << c.name;
    ASSERT_EQ(p.diagnostics.size(), reference.diagnostics.size()) << c.name << "\n" << all(p);
    for (size_t i = 0; i < p.diagnostics.size(); ++i) {
      EXPECT_EQ(p.diagnostics[i].line, reference.diagnostics[i].line) << c.name;
      EXPECT_EQ(p.diagnostics[i].code, reference.diagnostics[i].code) << c.name;
      // A windows-1252 panel keeps its bytes as they are while a UTF-16 one is held as UTF-8, so
      // messages that quote the file are brought to UTF-8 on both sides before they are compared.
      EXPECT_EQ(utf8_of(p, p.diagnostics[i].message), utf8_of(reference, reference.diagnostics[i].message))
          << c.name;
    }
    ASSERT_EQ(p.windows.size(), 2u) << c.name;
    EXPECT_EQ(utf8_of(p, p.windows[0].title), "R\xc3\xa9glage") << c.name;
    // Writing the unchanged text back has to give the file's own bytes, mark and line endings
    // included, so that an edit changes no more than the lines it touches.
    EXPECT_EQ(encode_text(p, p.text), c.bytes) << c.name;
  }
  /* the ends of each UTF-8 length, U+10FFFF the last code point, written back as they were */
  for (bool le : {true, false}) {
    std::string bytes = le ? "\xff\xfe" : "\xfe\xff";
    // 0x7F and 0x80, then 0x7FF and 0x800, lie on either side of the steps from one to two and
    // from two to three UTF-8 bytes. D800 DC00 is a surrogate pair for U+10000, the first code
    // point of four bytes, and DBFF DFFF is the pair for U+10FFFF.
    for (uint16_t u : {0x7F, 0x80, 0x7FF, 0x800, 0xFFFD, 0xD800, 0xDC00, 0xDBFF, 0xDFFF}) {
      bytes += static_cast<char>(le ? u & 0xFF : u >> 8);
      bytes += static_cast<char>(le ? u >> 8 : u & 0xFF);
    }
    // parse_panel() alone is enough: the characters are no panel, and just the conversion of the
    // text is looked at.
    Panel p = parse_panel(bytes);
    // The pair must have become one code point of four bytes; two halves of three bytes each could
    // also survive the way back and would not show in the next check.
    EXPECT_NE(p.text.find("\xf4\x8f\xbf\xbf"), std::string::npos) << le; /* U+10FFFF */
    EXPECT_EQ(encode_text(p, p.text), bytes) << le;
  }
  /* an odd last byte and an unpaired surrogate of UTF-16 come back as they were */
  const std::string odd = std::string("\xff\xfe[\0\x00\xd8]\0x", 9);
  // The nine bytes are the mark, [, a lone D800, ] and a single x with no second byte. The first
  // argument supplies the encoding to write in, the second the text to write.
  EXPECT_EQ(encode_text(parse_panel(odd), parse_panel(odd).text), odd);
  /* NUL bytes with no mark stay one error */
  Panel binary = parse_panel(std::string("[\0W\0", 4));
  // Zero bytes between letters look like UTF-16, but without a mark the text is not taken for it,
  // and the one error is not followed by complaints about each line.
  ASSERT_EQ(binary.diagnostics.size(), 1u);
  EXPECT_EQ(binary.diagnostics[0].code, "not-text");
}

// A file without a mark is not converted on reading: the title keeps its bytes E9 and 80, and
// cp1252_to_utf8() turns them into UTF-8 when asked, 80 becoming the euro sign.
TEST(panel_cfg, bytes_of_any_code_page_pass_through_and_a_nul_is_no_text) {
  Panel p = read("[Window Titles]\nWindow00=R\xe9glage \x80\n[Window00]\nsize_mm=1,1\n");
  EXPECT_EQ(p.windows[0].title, "R\xe9glage \x80");
  EXPECT_EQ(cp1252_to_utf8(p.windows[0].title), "R\xc3\xa9glage \xe2\x82\xac");
  /* the code page's last entries: z and Y with their marks, then y with diaeresis */
  EXPECT_EQ(cp1252_to_utf8("\x9e\x9f\xff"), "\xc5\xbe\xc5\xb8\xc3\xbf");
  /* past the table of 0x80 to 0x9F: no-break space and the inverted ! are themselves */
  EXPECT_EQ(cp1252_to_utf8("\xa0\xa1"), "\xc2\xa0\xc2\xa1");
  EXPECT_EQ(all(p), "");

  // The length is spelled out because a string built from the literal alone would stop at the zero
  // byte: 16 bytes for the header line, 11 for the title line and 4 of binary make 31.
  Panel binary = parse_panel(std::string("[Window Titles]\nWindow00=A\n\x01\x02\0\x03", 31));
  ASSERT_EQ(binary.diagnostics.size(), 1u);
  // The error stands at the line that holds the zero byte, after two lines of good text.
  EXPECT_EQ(binary.diagnostics[0].line, 3);
  EXPECT_NE(binary.diagnostics[0].message.find("not a panel.cfg text"), std::string::npos);
  EXPECT_TRUE(binary.has_errors());
}

// The cockpit section has a size and a gauge just as a window has, so each could end up in the
// wrong list.
TEST(panel_cfg, virtual_cockpits_are_kept_apart_from_the_windows) {
  Panel p = read(
      "[Window Titles]\nWindow00=A\n[Window00]\nsize_mm=1,1\n[VCockpit01]\ntexture=$VC\nsize_mm=16,16\n"
      "gauge00=Other!A, 0, 0, 9, 9\n");
  ASSERT_EQ(p.vcockpits.size(), 1u);
  EXPECT_TRUE(p.vcockpits[0].vcockpit);
  EXPECT_FALSE(p.window(0)->vcockpit);
  // The gauge is read and kept even though the note says that cockpit gauges are not drawn.
  EXPECT_EQ(p.vcockpits[0].gauges.size(), 1u);
  // The cockpit's size_mm=16,16 comes later in the text and must not overwrite the window's 1,1.
  EXPECT_EQ(p.window(0)->width, 1);
  ASSERT_EQ(p.diagnostics.size(), 1u);
  EXPECT_EQ(p.diagnostics[0].line, 5);
  EXPECT_EQ(p.diagnostics[0].code, "vcockpit");
}

// A window can be given as a bare number, with or without a leading zero, or by its section name.
// 63 is the highest; 64, a negative number and a word give nullopt, not a number brought into
// range.
TEST(panel_cfg, window_numbers_and_the_default_window) {
  EXPECT_EQ(parse_window_number("3"), 3);
  EXPECT_EQ(parse_window_number("03"), 3);
  EXPECT_EQ(parse_window_number("Window12"), 12);
  EXPECT_EQ(parse_window_number("Window63"), 63);
  EXPECT_EQ(parse_window_number("64"), std::nullopt);
  EXPECT_EQ(parse_window_number("-1"), std::nullopt);
  EXPECT_EQ(parse_window_number("x"), std::nullopt);
  Panel p = read(
      "[Window Titles]\nWindow00=A\nWindow01=B\n[Window00]\nsize_mm=9,9\n[Window01]\nsize_mm=500,500\n"
      "gauge00=Morvaltine!Morvaltine, 10, 10\n");
  ASSERT_NE(default_window(p), nullptr);
  // Window00 comes first but has no gauge; the default is Window01, which holds the Morvaltine
  // gauge.
  EXPECT_EQ(default_window(p)->number, 1);
}

TEST(panel_cfg, a_window_point_maps_through_the_placement) {
  Panel p = read(
      "[Window Titles]\nWindow00=A\n[Window00]\nsize_mm=1000,800\n"
      "gauge00=Morvaltine!Morvaltine, 100, 50, 209, 183\n"
      "gauge01=Morvaltine!Morvaltine, 500, 50, 836, 732\n");
  const Window& w = p.windows[0];
  /* half size: window (112, 61) is box (12, 11), the gauge's (25, 23) */
  auto a = gauge_point(w, 112, 61);
  ASSERT_TRUE(a);
  // The line tells which of the two gauges was hit: 5 is gauge00, 6 is gauge01.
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
  // The last pixel of the box, 208, lands on the gauge's last column, 417, and not one short of
  // it, so the gauge's edge can be reached at half size.
  EXPECT_EQ(edge->x, 417);
  EXPECT_EQ(edge->y, 365);
  // The box starts at 100 and is 209 wide, so 308 is its last x, and the next box does not start
  // before 500.
  EXPECT_FALSE(gauge_point(w, 309, 100));
  // The second box runs on to 500 + 836 = 1336 and would cover this point, but the window's last x
  // is 999: the window's edge is checked as well as the box.
  EXPECT_FALSE(gauge_point(w, 1000, 100));
}

/* The list of codes in the panel builders' documentation is the table's. */
TEST(panel_cfg, the_documented_codes_are_the_codes) {
  // MORVALTINE_SOURCE_DIR has to be a string literal, since it is joined with the path at compile
  // time; it makes the test independent of the directory it is run from.
  std::ifstream doc(MORVALTINE_SOURCE_DIR "/docs/panel-builders.md");
  // A file that cannot be opened ends the test here with its name, instead of failing later as an
  // empty list.
  ASSERT_TRUE(doc) << "docs/panel-builders.md";
  std::string line, listed;
  // Text before the begin marker and after the end marker is skipped, and so are the marker lines,
  // which are matched by their start alone.
  bool in_list = false;
  // getline() drops the newline, so it is put back on each line kept; a blank line between the
  // markers therefore counts as a difference.
  while (std::getline(doc, line)) {
    if (line.starts_with("<!-- codes: begin"))
      in_list = true;
    else if (line.starts_with("<!-- codes: end"))
      in_list = false;
    else if (in_list)
      listed += line + "\n";
  }
  std::string expected;
  // Order counts as well as content: the document has to list the codes in the table's order, each
  // with its severity and its summary word for word. A code added or reworded in the table needs
  // the same change in the document.
  for (const DiagnosticCode& c : diagnostic_codes())
    expected += "- `" + std::string(c.code) + "` (" + severity_name(c.severity) +
                "): " + std::string(c.summary) + "\n";
  EXPECT_EQ(listed, expected);
}
