/*
** Virtual-cockpit sheets: a [VCockpitNN] section's keys read into its units and its
** canvas, the undocumented said once as notes, the sheet chosen by name, drawn with
** its gauges where their lines put them, clicked through to Morvaltine's point, and
** placed into by --place's edit.
*/
#include "bench/panelcfg/vc_sheet.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "bench/base/error.h"
#include "bench/base/gauge_shape.h"
#include "bench/panelcfg/edit.h"
#include "bench/panelcfg/panel_json.h"
#include "bench/panelview/compose.h"
#include "tests/bench/panelcfg/diagnostics_check.h"

using namespace bench::panelcfg;
using panelcfg_test::Expected;

namespace {

constexpr auto note = Severity::note, warning = Severity::warning;

/* a 2D window first, so a sheet is never mistaken for it */
const std::string kHead = "[Window Titles]\nWindow00=A\n[Window00]\nsize_mm=100,100\n";

// Parses and resolves, as the checks of sizes and diagnostics need both steps. Morvaltine is the
// one module given as holding the gauge, so Other!A and its like stay foreign boxes.
Panel read(const std::string& text) {
  Panel p = parse_panel(text);
  PanelLookups l;
  l.module_gauges = {"Morvaltine"};
  l.module_known = true;
  resolve(p, l);
  return p;
}

struct SheetCase {
  const char* name;
  std::string section;  /* the lines after [VCockpit01], which is line 5 */
  int units_w, units_h; /* the resolved design size: the lines' units */
  int canvas_w, canvas_h;
  const char* texture;
  size_t choices; /* the bench's choices in the vcockpit note, each after "; " */
  // The whole list, not a sample: a diagnostic that no row names fails the case by the count at
  // the end.
  std::vector<Expected> diagnostics;
};

}  // namespace

// Two sizes are kept apart all through: the units that the gauge lines are written in and the
// pixels of the texture. With size_mm=100,50 and pixel_size=256,128 the window stays 100 x 50 and
// the canvas is 256 x 128. If one of them is missing or unreadable, the other serves for both.
TEST(vc_sheet, keys_give_units_canvas_and_texture_and_the_undocumented_is_said_once) {
  const std::vector<SheetCase> cases = {
      {"size_mm and pixel_size alike, a texture: one note, no choice in it",
       "size_mm=256,256\npixel_size=256,256\ntexture=$VC01\n",
       256,
       256,
       256,
       256,
       "$VC01",
       0,
       {{5, note, "vcockpit", "[VCockpit01]: drawn as texture $VC01, 256 x 256 pixels, 0 gauges"}}},
      {"no pixel_size: the texture at size_mm",
       "size_mm=128,64\ntexture=$VC01\n",
       128,
       64,
       128,
       64,
       "$VC01",
       1,
       {{5, note, "vcockpit", "no pixel_size=: the bench draws the texture at size_mm, 128 x 64 pixels"}}},
      {"no size_mm: the lines in the texture's pixels",
       "pixel_size=512,256\ntexture=$VC01\n",
       512,
       256,
       512,
       256,
       "$VC01",
       1,
       {{5, note, "vcockpit", "no size_mm=: the bench reads the gauge lines in the texture's pixels"}}},
      {"size_mm and pixel_size differ: the lines' units scaled to the pixels",
       "size_mm=100,50\npixel_size=256,128\ntexture=$VC01\n",
       100,
       50,
       256,
       128,
       "$VC01",
       1,
       {{5, note, "vcockpit", "size_mm 100 x 50) are scaled to the texture's 256 x 128 pixels"}}},
      {"no texture named, a canvas not a power of two: both in the one note",
       "size_mm=300,256\npixel_size=300,256\n",
       300,
       256,
       300,
       256,
       "",
       2,
       {{5, note, "vcockpit", "300 x 256 is not a power of two a side"},
        {5, note, "vcockpit", "no texture=: no part of the cockpit model is named to wear the sheet"}}},
      {"a width alone: square",
       "size_mm=64\ntexture=$VC01\n",
       64,
       64,
       64,
       64,
       "$VC01",
       2,
       {{5, note, "vcockpit", "size_mm gives a width only: the bench takes the sheet square"}}},
      {"neither size: not drawn",
       "texture=$VC01\n",
       0,
       0,
       0,
       0,
       "$VC01",
       0,
       {{5, note, "vc-no-size", "[VCockpit01] has no readable size_mm= or pixel_size="}}},
      {"an unreadable pixel_size: a warning, the sheet at size_mm",
       "size_mm=64,64\npixel_size=64;64\ntexture=$VC01\n",
       64,
       64,
       64,
       64,
       "$VC01",
       1,
       {{7, warning, "vc-size", "pixel_size takes W,H in whole numbers above 0, not '64;64'"},
        {5, note, "vcockpit", "no pixel_size="}}},
      {"a key a sheet has no meaning for, and a bad colour: notes at their lines",
       "size_mm=64,64\npixel_size=64,64\ntexture=$VC01\nfile=vc.bmp\nwindow_pos=0,0\nbackground_color=1,2\n",
       64,
       64,
       64,
       64,
       "$VC01",
       0,
       {{5, note, "vcockpit", "drawn as texture $VC01, 64 x 64 pixels"},
        {9, note, "vc-key", "file= in [VCockpit01]: not a key a virtual cockpit is documented to read"},
        {10, note, "vc-key", "window_pos= in [VCockpit01]"},
        {11, note, "background-color", "not '1,2'"}}},
      {"a sheet past 4096 pixels: not drawn",
       "size_mm=64,64\npixel_size=8192,64\ntexture=$VC01\n",
       0,
       0,
       0,
       0,
       "$VC01",
       0,
       {{7, note, "window-too-large", "VCockpit01 is 8192 x 64: the bench draws sheets up to 4096"}}},
      {"keys in any case",
       "SIZE_MM=64,64\nPixel_Size=64,32\nTexture=$VC02\n",
       64,
       64,
       64,
       32,
       "$VC02",
       1,
       {{5, note, "vcockpit", "drawn as texture $VC02, 64 x 32 pixels, 0 gauges"}}},
      {"gauges drawn over others on the sheet: a note, as in a window",
       "size_mm=64,64\npixel_size=64,64\ntexture=$VC01\ngauge00=Other!A, 0, 0, 20, 20\ngauge01=Other!B, 10, "
       "10, 20, 20\n",
       64,
       64,
       64,
       64,
       "$VC01",
       0,
       {{5, note, "vcockpit", "2 gauges"}, {10, note, "gauge-overlap", "gauge01 overlaps gauge00 (line 9)"}}},
      {"gauges on, across and off the sheet, in its units",
       "size_mm=100,100\npixel_size=200,200\ntexture=$VC01\ngauge00=Morvaltine!Morvaltine, 0, 0, 50, 44\n"
       "gauge01=Other!A, 90, 90, 20, 20\ngauge02=Other!B, 150, 0, 20, 20\n",
       100,
       100,
       200,
       200,
       "$VC01",
       2,
       {{5, note, "vcockpit", "3 gauges; the gauge lines' units (size_mm 100 x 100)"},
        {10, warning, "gauge-clipped", "gauge01 reaches 10 past the edge of VCockpit01 (100 x 100)"},
        {11, warning, "gauge-outside", "gauge02 lies wholly outside VCockpit01 (100 x 100)"}}},
  };
  for (const SheetCase& c : cases) {
    SCOPED_TRACE(c.name);
    Panel p = read(kHead + "[VCockpit01]\n" + c.section);
    ASSERT_EQ(p.vcockpits.size(), 1u);
    const Window& v = p.vcockpits[0];
    EXPECT_EQ(v.width, c.units_w);
    EXPECT_EQ(v.height, c.units_h);
    // The window holds the size in the lines' units; the canvas in pixels has to be asked for
    // here.
    const Sheet s = sheet_of(v);
    // A sheet that is not drawn has no canvas worth comparing, so its row's zeros are not checked
    // against one.
    if (c.units_w > 0) {
      EXPECT_EQ(s.width, c.canvas_w);
      EXPECT_EQ(s.height, c.canvas_h);
    }
    EXPECT_EQ(s.texture, c.texture);
    for (const Diagnostic& d : p.diagnostics)
      if (d.code == "vcockpit") {
        // Choices are counted by the separator before each, so a choice whose own wording held a
        // semicolon and a space would count as two. Rows that expect no vcockpit note never get
        // here, and their 0 is not tested.
        size_t said = 0;
        for (size_t at = d.message.find("; "); at != std::string::npos; at = d.message.find("; ", at + 1))
          ++said;
        EXPECT_EQ(said, c.choices) << d.message;
      }
    /* the window before it keeps its own size */
    EXPECT_EQ(p.window(0)->width, 100);
    std::vector<Expected> expected = c.diagnostics;
    /* two pieces of one note are one diagnostic */
    const size_t notes = std::count_if(expected.begin(), expected.end(),
                                       [](const Expected& e) { return e.code == "vcockpit"; });
    // A match needs the line, severity and code to be equal, but only a part of the message.
    for (const Expected& e : expected) {
      bool seen = false;
      for (const Diagnostic& d : p.diagnostics)
        seen |= d.line == e.line && d.severity == e.severity && d.code == e.code &&
                d.message.find(e.text) != std::string::npos;
      EXPECT_TRUE(seen) << e.line << ": " << e.code << ": " << e.text << "\n"
                        << panelcfg_test::all_diagnostics(p);
    }
    // Rows that quote the same note count once. The case with no texture has two rows of code
    // vcockpit, so 2 - (2 - 1) = 1 diagnostic is expected.
    EXPECT_EQ(p.diagnostics.size(), expected.size() - (notes > 1 ? notes - 1 : 0))
        << panelcfg_test::all_diagnostics(p);
  }
}

// One number names both kinds of target: windows are 0 to 63 and sheet NN is 1000 + NN, up to
// 1999. So vc01 and VCockpit01 both give 1001, while 64 and vc1000 fall outside their ranges and
// give nothing.
TEST(vc_sheet, a_target_is_a_window_or_a_sheet_by_name) {
  const std::vector<std::pair<const char*, std::optional<int>>> cases = {
      {"3", 3},
      {"03", 3},
      {"Window03", 3},
      {"63", 63},
      {"64", std::nullopt},
      {"vc01", 1001},
      {"vc1", 1001},
      {"VC00", 1000},
      {"VCockpit12", 1012},
      {"vcockpit999", 1999},
      {"vc", std::nullopt},
      {"vc1000", std::nullopt},
      {"vc-1", std::nullopt},
      {"vcx1", std::nullopt},
      {"vc 1", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, target] : cases) EXPECT_EQ(parse_target(text), target) << text;
  EXPECT_EQ(target_name(3), "Window03");
  EXPECT_EQ(target_name(1001), "VCockpit01");
  EXPECT_EQ(target_name(1012), "VCockpit12");

  // The sections stand in the order 03, 01 on purpose: the lookup has to go by the number in the
  // section's name, not by the place in the list.
  Panel p = read(kHead + "[VCockpit03]\nsize_mm=64,64\n[VCockpit01]\nsize_mm=32,32\n");
  ASSERT_NE(find_target(p, 1001), nullptr);
  EXPECT_EQ(find_target(p, 1001)->width, 32);
  EXPECT_EQ(find_target(p, 1003)->width, 64);
  EXPECT_EQ(find_target(p, 1002), nullptr);
  EXPECT_EQ(find_target(p, 0), p.window(0));
  // A number in range whose window the panel does not have gives null, so callers must check
  // before they use the result.
  EXPECT_EQ(find_target(p, 1), nullptr);
}

TEST(vc_sheet, the_sheet_is_drawn_at_its_pixels_with_morvaltine_where_its_line_puts_it) {
  /* lines in 32 x 32 units on a 64 x 64 texture: the box 8, 8, 16 x 14 covers 16..48, 16..44 */
  Panel p = read(kHead +
                 "[VCockpit01]\nsize_mm=32,32\npixel_size=64,64\ntexture=$VC01\nbackground_color=0,0,80\n"
                 "gauge00=Morvaltine!Morvaltine, 8, 8, 16, 14\n");
  // The copy to draw is already in pixels, its gauge boxes included. Here a unit is 64 / 32 = 2
  // pixels, so x 8 becomes 16, width 16 becomes 32 and height 14 becomes 28.
  const Window drawn = drawn_target(p.vcockpits[0]);
  EXPECT_EQ(drawn.width, 64);
  EXPECT_EQ(drawn.height, 64);
  ASSERT_EQ(drawn.gauges.size(), 1u);
  EXPECT_EQ(drawn.gauges[0].x, 16);
  EXPECT_EQ(drawn.gauges[0].box_w, 32);
  EXPECT_EQ(drawn.gauges[0].box_h, 28);
  /* a window is drawn as it stands */
  EXPECT_EQ(drawn_target(*p.window(0)).width, 100);

  // A gauge of one opaque colour looks the same at whatever scale it is drawn, so the pixels below
  // test only where the box begins and ends.
  bench::Rgba8Image gauge{bench::kPanelWidth, bench::kPanelHeight, {}};
  for (int i = 0; i < bench::kPanelWidth * bench::kPanelHeight; ++i)
    gauge.rgba.insert(gauge.rgba.end(), {200, 10, 20, 255});
  WindowView view(drawn, nullptr, nullptr);
  const bench::Rgba8Image& picture = view.draw(gauge);
  ASSERT_EQ(picture.width, 64);
  ASSERT_EQ(picture.height, 64);
  // Four bytes a pixel, rows of 64; the stride is fixed here, which is why the picture's size is
  // asserted first.
  auto px = [&](int x, int y) {
    const uint8_t* q = picture.rgba.data() + (static_cast<size_t>(y) * 64 + x) * 4;
    return std::array<int, 4>{q[0], q[1], q[2], q[3]};
  };
  // The box holds its first column and row but not its end: x runs from 16 to 47 and y from 16 to
  // 43. The points at 15, 48 and 44 lie one pixel outside and must show the background colour,
  // 0,0,80.
  EXPECT_EQ(px(16, 16), (std::array<int, 4>{200, 10, 20, 255}));
  EXPECT_EQ(px(47, 43), (std::array<int, 4>{200, 10, 20, 255}));
  EXPECT_EQ(px(15, 16), (std::array<int, 4>{0, 0, 80, 255}));
  EXPECT_EQ(px(48, 43), (std::array<int, 4>{0, 0, 80, 255}));
  EXPECT_EQ(px(47, 44), (std::array<int, 4>{0, 0, 80, 255}));
  EXPECT_EQ(px(63, 63), (std::array<int, 4>{0, 0, 80, 255}));
}

// One unit spans 4096 pixels, so each box is 4096 x 4096 = 16777216 pixels and the two make
// 33554432. They lie on the same spot and are still added up, since each is scaled by itself.
TEST(vc_sheet, a_sheet_too_large_to_draw_is_refused_by_its_name) {
  /* two boxes of 1 x 1 units on a 4096-pixel texture: 32 M pixels of scaled gauge */
  Panel p =
      read(kHead +
           "[VCockpit01]\nsize_mm=1,1\npixel_size=4096,4096\ngauge00=Morvaltine!Morvaltine, 0, 0, 1, 1\n"
           "gauge01=Morvaltine!Morvaltine, 0, 0, 1, 1\n");
  try {
    // The refusal comes from building the view, before there is a gauge picture to draw, so
    // reaching the next line is the failure.
    WindowView view(drawn_target(p.vcockpits[0]), nullptr, nullptr);
    FAIL() << "drawn";
  } catch (const bench::BenchError& e) {
    EXPECT_NE(std::string(e.what()).find("VCockpit01: its Morvaltine boxes cover 33554432 pixels"),
              std::string::npos)
        << e.what();
  }
}

// Clicks are given in the lines' units, 512 a side, and not in the texture's 1024 pixels, so the
// section's own window is passed and not the scaled copy. The middle of the clicked unit is what
// counts: x 124 is 104 units into the box, and (104 + 0.5) x 418 / 209 = 209; likewise x 20 gives
// 1 and x 228 gives 417.
TEST(vc_sheet, a_click_of_the_sheet_reaches_morvaltines_point) {
  /* in the lines' units: the box 20, 30, 209 x 183 is the gauge at half size */
  Panel p = read(kHead +
                 "[VCockpit01]\nsize_mm=512,512\npixel_size=1024,1024\ntexture=$VC01\n"
                 "gauge00=Other!A, 0, 0, 300, 300\ngauge01=Morvaltine!Morvaltine, 20, 30, 209, 183\n");
  const Window& v = *find_target(p, 1001);
  struct Click {
    int x, y;
    std::optional<std::pair<int, int>> at;
  };
  // The box covers x from 20 to 228, as 20 + 209 = 229 is the first column past it. A click at
  // 19,30 falls on the other gauge and 600,600 off the sheet; both give no point.
  const std::vector<Click> clicks = {
      {20, 30, std::pair{1, 1}}, {124, 121, std::pair{209, 183}}, {228, 212, std::pair{417, 365}},
      {229, 212, std::nullopt},  {19, 30, std::nullopt},          {600, 600, std::nullopt},
  };
  for (const Click& c : clicks) {
    auto hit = gauge_point(v, c.x, c.y);
    ASSERT_EQ(hit.has_value(), c.at.has_value()) << c.x << "," << c.y;
    if (!hit) continue;
    EXPECT_EQ(hit->line, 10);
    EXPECT_EQ(std::pair(hit->x, hit->y), *c.at) << c.x << "," << c.y;
  }
}

// Placing works on parsed text and hands back the whole new text, which is then read again to see
// where the line really landed. Window00 and both sheets are there so that a line put into the
// wrong section shows.
TEST(vc_sheet, place_writes_into_the_sheets_section_and_the_json_names_its_target) {
  const std::string text = kHead +
                           "gauge00=Other!A, 0, 0, 10, 10\n[VCockpit01]\nsize_mm=64,64\ntexture=$VC01\n"
                           "gauge00=Other!B, 0, 0, 10, 10\n[VCockpit02]\nsize_mm=64,64\n";
  Panel p = parse_panel(text);
  // Target, x, y and width; the height is left out and follows the gauge's shape: 100 x 366 / 418
  // = 87.6, rounded to 88.
  auto placement = parse_placement("vc01,5,6,100");
  ASSERT_TRUE(placement);
  Edit e = place_morvaltine(p, *placement);
  ASSERT_EQ(e.error, "");
  EXPECT_EQ(e.line, 10);
  EXPECT_TRUE(e.added);
  EXPECT_EQ(e.content, "gauge01=Morvaltine!Morvaltine, 5, 6, 100, 88");
  Panel after = read(e.text);
  EXPECT_TRUE(after.window(0)->gauges.size() == 1 && !after.window(0)->gauges[0].morvaltine);
  ASSERT_EQ(after.vcockpits[0].gauges.size(), 2u);
  EXPECT_TRUE(after.vcockpits[0].gauges[1].morvaltine);
  EXPECT_TRUE(after.vcockpits[1].gauges.empty());

  /* a second placement moves that line */
  Edit moved = place_morvaltine(after, Placement{1001, 7, 8, std::nullopt, std::nullopt});
  // The sheet already has a Morvaltine line, so that one is rewritten where it stands and keeps
  // its number. With no size given it returns to the full 418 x 366 and does not keep the 100 x 88
  // it had.
  EXPECT_EQ(moved.line, 10);
  EXPECT_EQ(moved.content, "gauge01=Morvaltine!Morvaltine, 7, 8, 418, 366");
  // A section that is not in the text is reported as an error and not created.
  EXPECT_NE(place_morvaltine(after, Placement{1003, 0, 0, std::nullopt, std::nullopt})
                .error.find("VCockpit03 has no [VCockpit03] section"),
            std::string::npos);
  EXPECT_FALSE(parse_placement("vcx,1,2"));

  // The page gets the same target numbers that the names are parsed into. A sheet without
  // pixel_size= still reports the size it is drawn at, 64 x 64 from size_mm, and a missing texture
  // is null and not an empty string.
  nlohmann::json j = nlohmann::json::parse(panel_json_text(after, "panel.cfg"));
  ASSERT_EQ(j["vcockpits"].size(), 2u);
  EXPECT_EQ(j["vcockpits"][0]["target"], 1001);
  EXPECT_EQ(j["vcockpits"][0]["texture"], "$VC01");
  EXPECT_EQ(j["vcockpits"][0]["pixel_size"], nlohmann::json::parse("[64,64]"));
  EXPECT_EQ(j["vcockpits"][0]["gauges"][1]["runs"], true);
  EXPECT_EQ(j["vcockpits"][1]["target"], 1002);
  EXPECT_TRUE(j["vcockpits"][1]["texture"].is_null());
  EXPECT_FALSE(j["vcockpits"][0].contains("created"));
  /* a diagnostic of the sheet's lines is the sheet's, so the page lists it with the sheet */
  size_t sheets = 0;
  for (const auto& d : j["diagnostics"])
    if (d["code"] == "vcockpit") {
      EXPECT_EQ(d["window"], d["line"] == 6 ? 1001 : 1002) << d.dump();
      ++sheets;
    }
  // Without this count the loop would also pass if the notes were missing from the JSON
  // altogether.
  EXPECT_EQ(sheets, 2u);
}
