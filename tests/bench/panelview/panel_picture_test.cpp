/*
** Windows drawn with the real module in them: at 1:1 the picture is `render` over
** the background; at half size each pixel is the mean of its 2 x 2 block; pure
** black stays transparent; a click goes through the scaling; and the redraw of
** only Morvaltine's box gives the picture a fresh drawing gives.
*/
#include <gtest/gtest.h>

#include "bench/base/error.h"
#include "bench/core/session.h"
#include "bench/panelcfg/bitmap.h"
#include "bench/panelview/compose.h"
#include "bench/panelview/screen_view.h"
#include "bench/render/renderer.h"
#include "tests/bench/panelcfg/bmp_fixture.h"

using namespace bench::panelcfg;
using bench::Rgba8Image;

namespace {

struct Bench {
  bench::Session session{MORVALTINE_BIN_DIR "/Morvaltine.so"};
  bench::Renderer renderer{session.module().bitmaps()};
  Bench() {
    session.host().run_frame();
    session.host().run_frame();
  }
  Rgba8Image picture() { return renderer.render(session.host().frame()); }
};

Bench& bench_once() {
  static Bench b;
  return b;
}

/* A 500 x 400 background, 24-bit: a gradient, its top 30 rows pure black. */
Rgba8Image background() {
  std::vector<fixtures::Rgb> px;
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 500; ++x)
      px.push_back(y < 30 ? fixtures::Rgb{0, 0, 0}
                          : fixtures::Rgb{static_cast<uint8_t>(x / 2), static_cast<uint8_t>(y / 2), 77});
  std::string bmp = fixtures::bmp24(500, 400, px);
  auto image = decode_bitmap({reinterpret_cast<const uint8_t*>(bmp.data()), bmp.size()});
  EXPECT_TRUE(image) << (image ? "" : image.why());
  return *image;
}

Window window_of(const std::string& gauges, int w = 500, int h = 400) {
  Panel p = parse_panel("[Window Titles]\nWindow00=A\n[Window00]\nsize_mm=" + std::to_string(w) + "," +
                        std::to_string(h) + "\n" + gauges);
  PanelLookups l;
  resolve(p, l);
  return p.windows.at(0);
}

const uint8_t* at(const Rgba8Image& image, int x, int y) {
  return image.rgba.data() + (static_cast<size_t>(y) * image.width + x) * 4;
}

std::string pixel(const uint8_t* p) {
  return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," +
         std::to_string(p[3]);
}

}  // namespace

TEST(panel_picture, one_to_one_is_render_over_the_background) {
  Rgba8Image gauge = bench_once().picture(), back = background();
  for (size_t i = 3; i < gauge.rgba.size(); i += 4) ASSERT_TRUE(gauge.rgba[i] == 0 || gauge.rgba[i] == 255);
  WindowView view(window_of("gauge00=Morvaltine!Morvaltine, 40, 20\n"), &back);
  const Rgba8Image& out = view.draw(gauge);
  ASSERT_EQ(out.width, 500);
  ASSERT_EQ(out.height, 400);
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 500; ++x) {
      const bool in = x >= 40 && y >= 20 && x < 40 + 418 && y < 20 + 366;
      const uint8_t* g = in ? at(gauge, x - 40, y - 20) : nullptr;
      const uint8_t* expected = g != nullptr && g[3] == 255 ? g : at(back, x, y);
      ASSERT_EQ(pixel(at(out, x, y)), pixel(expected)) << "first difference at " << x << ", " << y;
    }
  /* the black band of the background stays transparent where no gauge covers it */
  EXPECT_EQ(at(out, 10, 10)[3], 0);
}

TEST(panel_picture, half_size_is_the_mean_of_each_block) {
  Rgba8Image gauge = bench_once().picture(), back = background();
  WindowView view(window_of("gauge00=Morvaltine!Morvaltine, 100, 50, 209, 183\n"), &back);
  const Rgba8Image& out = view.draw(gauge);
  int opaque = 0, clear = 0;
  for (int y = 0; y < 183; ++y)
    for (int x = 0; x < 209; ++x) {
      const uint8_t* block[4] = {at(gauge, 2 * x, 2 * y), at(gauge, 2 * x + 1, 2 * y),
                                 at(gauge, 2 * x, 2 * y + 1), at(gauge, 2 * x + 1, 2 * y + 1)};
      int alpha = block[0][3] + block[1][3] + block[2][3] + block[3][3];
      const uint8_t* o = at(out, 100 + x, 50 + y);
      if (alpha == 4 * 255) {
        for (int c = 0; c < 3; ++c)
          ASSERT_EQ(o[c], (block[0][c] + block[1][c] + block[2][c] + block[3][c] + 2) / 4)
              << "at " << x << ", " << y << " channel " << c;
        ASSERT_EQ(o[3], 255);
        ++opaque;
      } else if (alpha == 0) {
        ASSERT_EQ(pixel(o), pixel(at(back, 100 + x, 50 + y))) << "at " << x << ", " << y;
        ++clear;
      }
    }
  EXPECT_GT(opaque, 209 * 183 / 2);
  EXPECT_GT(clear, 0); /* the faceplate's rounded corners */
}

TEST(panel_picture, other_gauges_are_outlined_boxes_and_a_bigger_gauge_is_smooth) {
  Rgba8Image gauge = bench_once().picture();
  WindowView view(
      window_of("gauge00=Other!Clock, 10, 10, 60, 40\ngauge01=Morvaltine!Morvaltine, 0, 0, 836, 732\n"
                "gauge02=Other!Top, 700, 600, 50, 50\n",
                900, 800),
      nullptr);
  const Rgba8Image& out = view.draw(gauge);
  /* drawn under Morvaltine, gauge00 is hidden where the faceplate is opaque; gauge02 lies on top */
  const std::string box = "255,200,0,255";
  for (int i = 0; i < 50; ++i) {
    /* gauge02's outline, each of its four edges whole, and the rows and columns just inside it not */
    for (auto [x, y] : {std::pair{700 + i, 600}, {700 + i, 649}, {700, 600 + i}, {749, 600 + i}})
      EXPECT_EQ(pixel(at(out, x, y)), box) << "outline at " << x << ", " << y;
    if (i > 1 && i < 48) {
      EXPECT_NE(pixel(at(out, 700 + i, 648)), box) << "inside the bottom edge at " << 700 + i;
      EXPECT_NE(pixel(at(out, 748, 600 + i)), box) << "inside the right edge at " << 600 + i;
    }
  }
  EXPECT_EQ(pixel(at(out, 880, 10)), "0,0,0,0");
  /* twice the size: the box's top-left 2 x 2 come from the gauge's first pixel alone */
  EXPECT_EQ(pixel(at(out, 0, 0)), pixel(at(gauge, 0, 0)));
  EXPECT_EQ(gauge_label(window_of("gauge03=Other!Airspeed, 0, 0\n").gauges[0]), "gauge03 Other!Airspeed");
  /* two boxes of 4096 x 4096 are more than the bench keeps in memory for one window */
  EXPECT_THROW(WindowView(window_of("gauge00=Morvaltine!Morvaltine, 0, 0, 4096, 4096\n"
                                    "gauge01=Morvaltine!Morvaltine, 0, 0, 4096, 4096\n"),
                          nullptr),
               bench::BenchError);
}

namespace {
void redraws_as_fresh(const Window& w);
}

TEST(panel_picture, redrawing_only_the_gauge_gives_what_a_fresh_view_draws) {
  /* the gauge smaller than drawn, larger by a fraction (each changed pixel reaches its
     bilinear neighbours), and larger than the window, its box clipped */
  for (const char* gauges :
       {"gauge00=Other!Under, 30, 30, 200, 100\ngauge01=Morvaltine!Morvaltine, 50, 40, 300, 262\n"
        "gauge02=Other!Over, 60, 60, 80, 30\n",
        "gauge00=Morvaltine!Morvaltine, 3, 5, 490, 389\ngauge01=Other!Over, 60, 60, 80, 30\n",
        "gauge00=Morvaltine!Morvaltine, -100, -50, 950, 800\n"}) {
    SCOPED_TRACE(gauges);
    redraws_as_fresh(window_of(gauges));
  }
}

TEST(panel_picture, a_gauge_scaled_down_keeps_a_plain_colour_whatever_the_ratio) {
  /* the weights of each scaled pixel add up to one: a plain picture stays that colour */
  Rgba8Image plain{418, 366, {}};
  for (int i = 0; i < 418 * 366; ++i) plain.rgba.insert(plain.rgba.end(), {201, 99, 37, 255});
  for (auto [w, h] : {std::pair{300, 262}, {209, 183}, {417, 365}, {139, 97}, {3, 2}}) {
    Rgba8Image out = scale_image(plain, w, h);
    for (size_t i = 0; i < out.rgba.size(); i += 4)
      ASSERT_EQ(pixel(&out.rgba[i]), "201,99,37,255") << w << " x " << h << ", pixel " << i / 4;
  }
}

namespace {

void redraws_as_fresh(const Window& w) {
  Bench& b = bench_once();
  Rgba8Image back = background();
  WindowView live(w, &back);
  Rgba8Image first = live.draw(b.picture());
  /* power off: the cover darkens the display */
  b.session.host().click(355, 340);
  b.session.host().run_frame();
  Rgba8Image off = b.picture();
  b.session.host().click(355, 340);
  b.session.host().run_frame();
  ASSERT_NE(off.rgba, b.picture().rgba);
  const Rgba8Image& redrawn = live.draw(off);
  WindowView fresh(w, &back);
  EXPECT_TRUE(redrawn.rgba == fresh.draw(off).rgba);
  EXPECT_FALSE(redrawn.rgba == first.rgba);
  /* a readout alone changes: only its part of the box is drawn again */
  b.session.variables().set(81, 276);
  b.session.host().run_frame();
  Rgba8Image heading = b.picture();
  b.session.variables().set(81, 275);
  b.session.host().run_frame();
  live.draw(b.picture());
  const Rgba8Image& small = live.draw(heading);
  WindowView fresh2(w, &back);
  EXPECT_TRUE(small.rgba == fresh2.draw(heading).rgba);
}

}  // namespace

/* A single changed pixel, drawn again into boxes larger and smaller than the
   gauge: every box pixel whose taps reach it is drawn anew, none left stale. */
TEST(panel_picture, a_changed_pixel_redraws_every_box_pixel_it_reaches) {
  Rgba8Image grey{bench::kPanelWidth, bench::kPanelHeight,
                  std::vector<uint8_t>(size_t(bench::kPanelWidth) * bench::kPanelHeight * 4, 100)};
  for (size_t i = 3; i < grey.rgba.size(); i += 4) grey.rgba[i] = 255;
  for (const char* box : {"627, 549", "836, 732", "209, 183", "300, 263"})
    for (auto [px, py] : {std::pair{9, 9}, {10, 11}, {0, 0}, {417, 365}}) {
      Rgba8Image changed = grey;
      uint8_t* p = changed.rgba.data() + (static_cast<size_t>(py) * bench::kPanelWidth + px) * 4;
      p[0] = p[1] = p[2] = 250;
      const Window w = window_of(std::string("gauge00=Morvaltine!Morvaltine, 1, 2, ") + box + "\n", 900, 800);
      WindowView live(w, nullptr), fresh(w, nullptr);
      live.draw(grey);
      EXPECT_TRUE(live.draw(changed).rgba == fresh.draw(changed).rgba) << box << " at " << px << ", " << py;
      EXPECT_TRUE(live.draw(grey).rgba == WindowView(w, nullptr).draw(grey).rgba) << box << " back";
    }
}

TEST(panel_picture, a_click_on_the_window_reaches_the_gauge_through_the_scaling) {
  Bench& b = bench_once();
  const Window w = window_of("gauge00=Morvaltine!Morvaltine, 100, 50, 209, 183\n");
  /* window (112, 61) is the gauge's (25, 23): the upper left of the COM1 knob */
  auto point = gauge_point(w, 112, 61);
  ASSERT_TRUE(point);
  const size_t before = b.session.host().frame().key_events.size();
  bench::ClickResult r = b.session.host().click(point->x, point->y);
  b.session.host().run_frame();
  EXPECT_NE(r.area, 0);
  EXPECT_EQ(r.calls, 1);
  ASSERT_EQ(b.session.host().frame().key_events.size(), before + 1);
  EXPECT_EQ(b.session.host().frame().key_events.back().id, 0x10065u);
}

TEST(panel_picture, scaling_by_hand) {
  /* 4 x 1 to 2 x 1: area average; 2 x 1 to 4 x 1: bilinear; transparent pixels weigh nothing */
  Rgba8Image row{4, 1, {0, 0, 0, 255, 100, 100, 100, 255, 200, 0, 0, 255, 0, 0, 0, 0}};
  EXPECT_EQ(scale_image(row, 2, 1).rgba, (std::vector<uint8_t>{50, 50, 50, 255, 199, 0, 0, 128}));
  Rgba8Image two{2, 1, {0, 0, 0, 255, 200, 100, 40, 255}};
  EXPECT_EQ(scale_image(two, 4, 1).rgba,
            (std::vector<uint8_t>{0, 0, 0, 255, 50, 25, 10, 255, 150, 75, 30, 255, 200, 100, 40, 255}));
  EXPECT_EQ(scale_image(two, 2, 1).rgba, two.rgba);
  /* 3 to 2: each destination pixel two thirds of one source pixel, one third of the next */
  Rgba8Image three{3, 1, {0, 0, 0, 255, 90, 90, 90, 255, 180, 180, 180, 255}};
  EXPECT_EQ(scale_image(three, 2, 1).rgba, (std::vector<uint8_t>{30, 30, 30, 255, 150, 150, 150, 255}));
  EXPECT_THROW(scale_image(two, 0, 1), bench::BenchError);
}

TEST(panel_picture, background_color_fills_a_window_without_a_bitmap_opaque_and_black_stays_clear) {
  struct Case {
    const char* line;
    uint8_t r, g, b, a;
  } cases[] = {
      {"background_color=10,200,30\n", 10, 200, 30, 255},
      {"background_color=0,0,0\n", 0, 0, 0, 0},
      {"", 0, 0, 0, 0},
  };
  Rgba8Image gauge = bench_once().picture();
  for (const Case& c : cases) {
    /* the 0 x 0 gauges, loaded for their logic, leave no mark */
    const Window w = window_of(std::string(c.line) +
                                   "gauge00=Other!A, 50, 50, 20, 20\ngauge01=Sound!Sound, 0, 0, 0, 0, x.ini\n"
                                   "gauge02=Morvaltine!Morvaltine, 0, 0, 0, 0\n",
                               100, 80);
    WindowView view(w, nullptr);
    const Rgba8Image& picture = view.draw(gauge);
    for (auto [x, y] : {std::pair{0, 0}, {99, 79}, {60, 60}}) {
      const uint8_t* p = at(picture, x, y);
      EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{c.r, c.g, c.b, c.a}))
          << c.line << x << "," << y;
    }
  }
}

TEST(panel_picture, another_gauge_is_drawn_from_its_own_picture_scaled_into_its_box) {
  Rgba8Image gauge = bench_once().picture();
  /* 2 x 1: red, then pure black made transparent as the bitmap decoder does */
  GaugeImages pictures{{picture_key("Other", "Clock"), Rgba8Image{2, 1, {255, 0, 0, 255, 0, 0, 0, 0}}}};
  Panel p = parse_panel(
      "[Window Titles]\nWindow00=A\n[Window00]\nsize_mm=100,100\ngauge00=other!CLOCK, 10, 10, 40\n");
  PanelLookups l;
  l.gauges["other"] = GaugeSearch{"/g/Other.gau", {}};
  l.pictures[picture_key("Other", "Clock")] = PictureInfo{true, 2, 1, "BITMAP 0x0001", ""};
  resolve(p, l);
  const Window& w = p.windows.at(0);
  ASSERT_EQ((std::pair{w.gauges[0].box_w, w.gauges[0].box_h}),
            (std::pair{40, 20})); /* a width alone: its shape */
  WindowView view(w, nullptr, &pictures);
  const Rgba8Image& out = view.draw(gauge);
  EXPECT_EQ(pixel(at(out, 10, 10)), "255,0,0,255");
  EXPECT_EQ(pixel(at(out, 15, 29)), "255,0,0,255");
  EXPECT_EQ(pixel(at(out, 45, 20)), "0,0,0,0"); /* its black half shows what is behind */
  EXPECT_EQ(pixel(at(out, 5, 5)), "0,0,0,0");
}

TEST(panel_picture, the_screen_is_each_shown_window_at_its_place_over_the_scene) {
  Bench& b = bench_once();
  Rgba8Image back = background();
  Panel p = parse_panel(
      "[Window Titles]\nWindow00=A\nWindow01=B\nWindow02=C\n"
      "[Window00]\nsize_mm=1000,800\nposition=0\ngauge00=Morvaltine!Morvaltine, 100, 100, 418, 366\n"
      "[Window01]\nsize_mm=500,400\nposition=8\n[Window02]\nsize_mm=100,100\nvisible=0\nposition=4\n");
  resolve(p, PanelLookups{});
  ScreenLayout layout = layout_screen(p, 800, 600, {});
  auto backgrounds = [&](const Window& w) -> const Rgba8Image* { return w.number == 1 ? &back : nullptr; };
  ScreenView screen(p, layout, backgrounds, nullptr);
  Rgba8Image first = screen.draw(b.picture());
  ASSERT_EQ((std::pair{first.width, first.height}), (std::pair{800, 600}));
  /* Window00 at 800 x 640 from (0, 0): its view at that size, drawn over the scene */
  const ScreenWindow& main = layout.windows.at(0);
  ASSERT_EQ(main.number, 0);
  WindowView main_view(window_on_screen(*p.window(0), main), nullptr);
  const Rgba8Image& main_alone = main_view.draw(b.picture());
  for (int y = 0; y < 300; y += 3)
    for (int x = 0; x < 400; x += 3) {
      const uint8_t* m = at(main_alone, x, y);
      const std::string want = m[3] == 255 ? pixel(m) : m[3] == 0 ? "90,120,150,255" : pixel(at(first, x, y));
      ASSERT_EQ(pixel(at(first, x, y)), want) << x << ", " << y;
    }
  /* Window01 (400 x 320) at the lower right over Window00; the hidden Window02 is not drawn */
  EXPECT_EQ(pixel(at(first, 799, 599)), pixel(at(back, 499, 399)));
  EXPECT_EQ(pixel(at(first, 600, 100)), "90,120,150,255");
  /* power off and on again: the screen redrawn in part is the screen drawn afresh */
  b.session.host().click(355, 340);
  b.session.host().run_frame();
  Rgba8Image off = b.picture();
  b.session.host().click(355, 340);
  b.session.host().run_frame();
  const Rgba8Image& redrawn = screen.draw(off);
  ScreenView fresh(p, layout, backgrounds, nullptr);
  EXPECT_TRUE(redrawn.rgba == fresh.draw(off).rgba);
  EXPECT_FALSE(redrawn.rgba == first.rgba);
}
