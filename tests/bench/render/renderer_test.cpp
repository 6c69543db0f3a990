/*
** The renderer on hand-made bitmaps and frames: placement, transparency, order,
** clipping, slider rounding and text.
*/
#include "bench/render/renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "bench/base/error.h"
#include "tests/bench/render/fixtures.h"

using bench::ElementKind;
using bench::Frame;
using bench::FrameElement;
using bench::Renderer;
using bench::Rgba8Image;
using fixtures::at;
using fixtures::Pixel;
using fixtures::Rgb;

namespace {

constexpr Rgb kRed{255, 0, 0}, kBlue{0, 0, 255}, kGreen{0, 200, 0}, kBlack{0, 0, 0}, kNear{8, 8, 8};

/* An F, red on blue, with a pure black top-right corner: any flip, transpose or
   channel swap moves something. */
const std::vector<std::string> kF = {
    "RRRR.", "RBBBB", "RRRBB", "RBBBB", "RBBBB",
};
const std::map<char, Rgb> kFColours = {{'R', kRed}, {'B', kBlue}, {'.', kBlack}};

// The pixel expected where a letter of kF lands on an empty panel: '.' becomes fully clear, the
// others opaque. A letter missing from kFColours makes at() throw.
Pixel pixel_of(char c) {
  Rgb rgb = kFColours.at(c);
  return Pixel{rgb.r, rgb.g, rgb.b, static_cast<uint8_t>(c == '.' ? 0 : 255)};
}

// The bitmaps the tests draw from, keyed by the resource id that image_at takes. Their sizes
// matter to the expected numbers below: 0x20 covers the whole 418 x 366 panel, and 0x40 is a 9 x 7
// pointer with its tip in column 4.
std::map<uint32_t, std::vector<uint8_t>> bitmaps() {
  return {
      {0x10, fixtures::art(kF, kFColours)},
      {0x20, fixtures::solid(418, 366, kGreen)},
      {0x30, fixtures::solid(3, 2, kNear)},
      {0x40, fixtures::art(
                 {"....R....", "....R....", "...RRR...", "..RRRRR..", ".RRRRRRR.", "RRRRRRRRR", "RRRRRRRRR"},
                 {{'R', Rgb{255, 255, 255}}, {'.', kBlack}})},
      {0x50, fixtures::solid(6, 6, kBlack)},
  };
}

// Built on the first call and then shared, so the bitmaps are decoded once. The tests get it as
// const, and a render must not depend on the ones before it.
const Renderer& renderer() {
  static const Renderer r(bitmaps());
  return r;
}

Frame frame_of(std::vector<FrameElement> elements) {
  Frame f;
  f.elements = std::move(elements);
  // Indexes count from 1 in list order, so the first element gets 1. This overwrites whatever
  // index the fixtures set.
  for (size_t i = 0; i < f.elements.size(); ++i) f.elements[i].index = static_cast<int>(i) + 1;
  return f;
}

// Counts pixels that are not fully clear by stepping through the alpha bytes, at offsets 3, 7, 11
// and so on. Faint text edges count as much as solid pixels; ink() weighs them instead.
int drawn_count(const Rgba8Image& img) {
  int n = 0;
  for (size_t i = 3; i < img.rgba.size(); i += 4) n += img.rgba[i] != 0;
  return n;
}

FrameElement slider_at(int x, int y, double offset_x, bool hidden = false) {
  FrameElement e = fixtures::image_at(0x40, x, y, hidden);
  e.kind = ElementKind::slider;
  e.offset_x = offset_x;
  return e;
}

/* The column of a pointer's tip: its top row holds the tip alone. */
int tip_column(const Rgba8Image& img, int top) {
  // Stays -1 when the row is empty, which no expected tip column equals.
  int found = -1;
  for (int x = 0; x < img.width; ++x)
    if (at(img, x, top).a != 0) {
      // EXPECT does not stop the scan, so with several pixels on the row the failure is recorded
      // and the last column is returned.
      EXPECT_EQ(found, -1) << "more than one pixel on the tip row";
      found = x;
    }
  return found;
}

// Adds up alpha rather than counting pixels, so a stroke that only gets darker at its edges still
// raises the total. The sum is 64 bits wide.
uint64_t ink(const Rgba8Image& img) {
  uint64_t sum = 0;
  for (size_t i = 3; i < img.rgba.size(); i += 4) sum += img.rgba[i];
  return sum;
}

}  // namespace

TEST(renderer_bitmaps, bitmap_lands_unflipped_at_its_position_with_black_left_out) {
  Rgba8Image img = renderer().render(frame_of({fixtures::image_at(0x10, 10, 20)}));
  ASSERT_EQ(img.width, 418);
  ASSERT_EQ(img.height, 366);
  // kF is indexed row first, so kF[y][x] is the letter at column x.
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(at(img, 10 + x, 20 + y), pixel_of(kF[y][x])) << x << "," << y;
  // The F has 5 * 5 = 25 cells and one is clear, which leaves 24; a higher count means something
  // was drawn outside it.
  EXPECT_EQ(drawn_count(img), 24);
}

TEST(renderer_bitmaps, pure_black_shows_what_is_beneath_and_near_black_covers_it) {
  // The green bitmap comes first and fills the panel, so it is what shows through wherever a later
  // bitmap is pure black.
  Rgba8Image img =
      renderer().render(frame_of({fixtures::image_at(0x20, 0, 0), fixtures::image_at(0x10, 0, 0),
                                  fixtures::image_at(0x30, 100, 100), fixtures::image_at(0x50, 200, 200)}));
  EXPECT_EQ(at(img, 4, 0), (Pixel{0, 200, 0, 255})); /* the F's black corner */
  EXPECT_EQ(at(img, 0, 0), (Pixel{255, 0, 0, 255}));
  EXPECT_EQ(at(img, 101, 101), (Pixel{8, 8, 8, 255}));
  EXPECT_EQ(at(img, 203, 203), (Pixel{0, 200, 0, 255})); /* an all-black bitmap draws nothing */
}

TEST(renderer_bitmaps, later_elements_cover_earlier_ones_and_hidden_ones_are_skipped) {
  Rgba8Image shown =
      renderer().render(frame_of({fixtures::image_at(0x10, 50, 50), fixtures::image_at(0x30, 50, 50)}));
  EXPECT_EQ(at(shown, 50, 50), (Pixel{8, 8, 8, 255}));
  // The near-black bitmap is 3 x 2 and covers rows 50 and 51 only, so row 52 shows the F's own
  // left stroke again.
  EXPECT_EQ(at(shown, 50, 52), pixel_of('R'));

  Rgba8Image hidden =
      renderer().render(frame_of({fixtures::image_at(0x10, 50, 50), fixtures::image_at(0x30, 50, 50, true)}));
  // With the cover hidden, both pixels it would have hidden show the F: kF[0][0] is red and
  // kF[1][1] is blue.
  EXPECT_EQ(at(hidden, 50, 50), pixel_of('R'));
  EXPECT_EQ(at(hidden, 51, 51), pixel_of('B'));
}

TEST(renderer_bitmaps, a_bitmap_the_module_lacks_draws_nothing) {
  Rgba8Image img = renderer().render(frame_of({fixtures::image_at(0x99, 0, 0)}));
  EXPECT_EQ(drawn_count(img), 0);
}

TEST(renderer_bitmaps, bitmaps_across_every_edge_are_clipped_to_the_panel) {
  struct Case {
    int x, y;
    int visible; /* opaque F pixels inside the panel */
  };
  // Visible counts come from the part of the 5 x 5 F left on the panel, less its clear corner if
  // that is inside. At x = -2 columns 2 to 4 remain, 15 cells less the corner, so 14; at x = 415
  // columns 0 to 2 remain and the corner is cut off, so 15. The extreme positions catch edge sums
  // that overflow an int; the lowest int is written as a subtraction because 2147483648 does not
  // fit one.
  const Case cases[] = {
      {-2, 0, 14},
      {415, 0, 15},
      {0, -3, 10},
      {0, 363, 14},
      {-5, 0, 0},
      {418, 0, 0},
      {0, 366, 0},
      {-1000000, 0, 0},
      {2147483647, 2147483647, 0},
      {-2147483647 - 1, -2147483647 - 1, 0},
  };
  for (const Case& c : cases) {
    Rgba8Image img = renderer().render(frame_of({fixtures::image_at(0x10, c.x, c.y)}));
    EXPECT_EQ(drawn_count(img), c.visible) << c.x << "," << c.y;
  }
  Rgba8Image img = renderer().render(frame_of({fixtures::image_at(0x10, 415, 363)}));
  // The panel's last pixel is two in from the bitmap's origin both ways: 417 - 415 = 2 and 365 -
  // 363 = 2. This checks which part survives, where the counts above check only how much.
  EXPECT_EQ(at(img, 417, 365), pixel_of(kF[2][2]));
}

TEST(renderer_bitmaps, a_dib_that_does_not_decode_is_named_in_the_error) {
  // Ten bytes are too few for even the smallest DIB header.
  std::map<uint32_t, std::vector<uint8_t>> bad = {{0x1234, std::vector<uint8_t>(10, 0)}};
  try {
    // The error must come from the constructor, since nothing is rendered here; the message has to
    // give the resource id in hex.
    Renderer r(bad);
    FAIL() << "no error";
  } catch (const bench::BenchError& e) {
    EXPECT_NE(std::string(e.what()).find("0x1234"), std::string::npos) << e.what();
  }
}

TEST(renderer_sliders, offsets_round_half_up_to_whole_pixels) {
  struct Case {
    double offset;
    int pixels;
  };
  // Halves go towards positive infinity, as floor(offset + 0.5) does: -0.5 + 0.5 = 0 gives 0, and
  // -1.5 + 0.5 gives -1. Rounding halves away from zero would give -1 and -2. Huge finite offsets
  // are held to 100000 either way, since converting a double beyond int's range is undefined.
  const Case cases[] = {
      {0.0, 0},
      {45.49999999999999, 45},
      {-45.49999999999999, -45},
      {35.8267716535433, 36},
      {0.5, 1},
      {-0.5, 0},
      {-1.5, -1},
      {2.4999, 2},
      {1e300, 100000},
      {-1e300, -100000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bench::slider_pixels(c.offset), c.pixels) << c.offset;
  }
  // Offsets that are not finite must test false instead of being clamped as 1e300 is.
  EXPECT_FALSE(bench::slider_pixels(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_FALSE(bench::slider_pixels(std::numeric_limits<double>::infinity()));
  EXPECT_FALSE(bench::slider_pixels(-std::numeric_limits<double>::infinity()));
}

TEST(renderer_sliders, pointer_tip_moves_by_the_rounded_offset_and_hidden_or_unplaceable_pointers_vanish) {
  const double scale = 0.358267716535433;
  struct Case {
    double value;
    int tip;
  };
  // The tip is 144 + 4 + the rounded offset. For 127 the offset is just under 45.5, which rounds
  // to 45 and puts the tip at 193; for -100 it is about -35.83, which rounds to -36 and gives 112.
  const Case cases[] = {{0, 148}, {127, 193}, {-127, 103}, {100, 184}, {-100, 112}};
  for (const Case& c : cases) {
    Rgba8Image img = renderer().render(frame_of({slider_at(144, 148, c.value * scale)}));
    EXPECT_EQ(tip_column(img, 148), c.tip) << c.value;
    // Row 154 is the pointer's seventh and last, nine pixels wide, so its two ends lie four
    // columns either side of the tip. They show that the whole pointer moved with it.
    EXPECT_EQ(at(img, c.tip - 4, 154).a, 255);
    EXPECT_EQ(at(img, c.tip + 4, 154).a, 255);
  }
  EXPECT_EQ(drawn_count(renderer().render(frame_of({slider_at(144, 148, 0, true)}))), 0);
  EXPECT_EQ(drawn_count(renderer().render(frame_of({slider_at(144, 148, std::nan(""))}))), 0);
}

TEST(renderer_text, glyphs_take_the_record_colour_from_the_box_left_edge_and_nothing_behind_them) {
  /* 0x00BBGGRR: red 9, green 248, blue 253. */
  Rgba8Image img = renderer().render(
      frame_of({fixtures::image_at(0x20, 0, 0), fixtures::text_at("118.00", 110, 63, 0x00FDF809, 600)}));
  // The minimums start beyond the panel and the maximums before it, so if no glyph is drawn the
  // bounds checks below fail.
  int min_x = 1000, max_x = -1, min_y = 1000, max_y = -1, full = 0;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      Pixel p = at(img, x, y);
      // The backdrop is opaque everywhere, so text blended over it must leave alpha at 255, soft
      // edges included.
      ASSERT_EQ(p.a, 255);
      // Anything not exactly the backdrop's green belongs to a glyph. Blended edge pixels widen
      // the extents, but only pixels of the full text colour are counted in `full`.
      if (p == Pixel{0, 200, 0, 255}) continue;
      min_x = std::min(min_x, x), max_x = std::max(max_x, x);
      min_y = std::min(min_y, y), max_y = std::max(max_y, y);
      if (p == Pixel{9, 248, 253, 255}) ++full;
    }
  EXPECT_GT(full, 50);
  EXPECT_GE(min_x, 110);
  EXPECT_LE(min_x, 113);
  EXPECT_GE(min_y, 63 + 2);
  EXPECT_LE(max_y, 63 + 19);
  EXPECT_LT(max_x, 110 + 70);
}

TEST(renderer_text, over_nothing_the_text_keeps_its_colour_and_carries_its_coverage_as_alpha) {
  // The colour is 0x00BBGGRR: E8 is blue 232, 03 is green 3 and 00 is red 0. Even a faint edge
  // pixel must hold these values unscaled, with the coverage in alpha alone.
  Rgba8Image img = renderer().render(frame_of({fixtures::text_at("88", 10, 10, 0x00E80300, 400)}));
  int partial = 0;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      Pixel p = at(img, x, y);
      if (p.a == 0) continue;
      EXPECT_EQ(p.r, 0);
      EXPECT_EQ(p.g, 3);
      EXPECT_EQ(p.b, 232);
      partial += p.a < 255;
    }
  // Without some partly covered pixels the colour checks above would say nothing about soft edges.
  EXPECT_GT(partial, 0);
}

TEST(renderer_text, heavier_weights_lay_down_more_ink) {
  uint64_t inks[3];
  const int weights[3] = {400, 500, 600};
  for (int i = 0; i < 3; ++i)
    inks[i] = ink(
        renderer().render(frame_of({fixtures::text_at("118.05 000 359", 10, 10, 0x00FDF809, weights[i])})));
  EXPECT_LT(inks[0], inks[1]);
  EXPECT_LT(inks[1], inks[2]);
  /* visibly: each step adds at least a tenth */
  EXPECT_GT(inks[1] * 10, inks[0] * 11);
  // Multiplying both sides keeps the tenth in whole numbers: if weight 500 gave 1000, weight 600
  // would need more than 1100.
  EXPECT_GT(inks[2] * 10, inks[1] * 11);
}

TEST(renderer_text, text_is_clipped_to_its_box_and_to_the_panel) {
  FrameElement narrow = fixtures::text_at("888888", 100, 100, 0x00FFFFFF, 400);
  // Six digits cannot fit in 15 pixels, so the text has to be cut at column 114.
  narrow.box_w = 15;
  Rgba8Image img = renderer().render(frame_of({narrow}));
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x)
      if (at(img, x, y).a != 0) {
        ASSERT_TRUE(x >= 100 && x < 115 && y >= 100 && y < 126) << x << "," << y;
      }
  // Guards against passing with an empty picture, in which no pixel could be outside the box.
  EXPECT_GT(drawn_count(img), 0);

  /* boxes run two pixels past the right edge; long and far-off texts are harmless */
  Rgba8Image edge =
      renderer().render(frame_of({fixtures::text_at("8888888888", 400, 350, 0x00FFFFFF, 600),
                                  fixtures::text_at(std::string(5000, '8'), -300, -5, 0x00FFFFFF, 500)}));
  // Column 417 is the panel's last, so ink there shows that text crossing the edge is cut at it
  // and not dropped whole.
  EXPECT_NE(at(edge, 417, 350 + 10).a, 0);
}

TEST(renderer_text, an_unknown_font_falls_back_and_odd_bytes_draw_without_harm) {
  Rgba8Image img =
      renderer().render(frame_of({fixtures::text_at("123", 10, 10, 0x00FFFFFF, 400, "No Such Face")}));
  EXPECT_GT(drawn_count(img), 0);

  /* Control and high bytes and a run of digits too long for its box (10..49 x 10..35),
     in an unknown weight, before a plain text: whatever they draw stays in their box,
     and the text after them comes out as it does alone. */
  std::string odd = "\x01\x7f\x80\x81\xff\n\t88888888";
  FrameElement boxed = fixtures::text_at(odd, 10, 10, 0x00FFFFFF, 900);
  boxed.box_w = 40;
  FrameElement after = fixtures::text_at("123", 100, 100, 0x00FFFFFF, 900);
  Rgba8Image both = renderer().render(frame_of({boxed, after}));
  // The same renderer draws the plain text again without the odd one, so a difference outside the
  // box means the odd text spilled over or upset what came after.
  Rgba8Image alone = renderer().render(frame_of({after}));
  ASSERT_EQ(both.rgba.size(), alone.rgba.size());
  for (int y = 0; y < both.height; ++y)
    for (int x = 0; x < both.width; ++x) {
      if (x >= 10 && x < 50 && y >= 10 && y < 36) continue;
      ASSERT_EQ(at(both, x, y), at(alone, x, y)) << "outside the odd text's box at " << x << "," << y;
    }
  // Two blank pictures would also match, so the plain text must have drawn something.
  EXPECT_GT(drawn_count(alone), 0);
}

TEST(renderer_overlay, text_boxes_are_cyan_and_mouse_areas_magenta) {
  Frame f = frame_of({fixtures::text_at("1", 10, 20, 0x00FFFFFF, 400)});
  f.elements[0].box_w = 30;
  f.elements[0].box_h = 26;
  bench::MouseArea area;
  area.number = 7;
  area.box = {50, 60, 20, 10};
  auto boxes = bench::overlay_boxes(f, {area});
  // Stops before boxes[0] and boxes[1] are read if either is missing. Text boxes come before mouse
  // areas.
  ASSERT_EQ(boxes.size(), 2u);
  // Overlay colours are 0xRRGGBB, the reverse of the text records' 0x00BBGGRR, so 0x00FFFF is cyan
  // here and would be yellow there.
  EXPECT_EQ(boxes[0].rgb, 0x00FFFFu);
  EXPECT_EQ(boxes[0].w, 30);
  EXPECT_EQ(boxes[1].rgb, 0xFF00FFu);
  EXPECT_EQ(boxes[1].label, "7");
}

TEST(renderer_overlay, boxes_are_outlined_in_their_colour_only_when_asked) {
  bench::RenderOptions options;
  options.boxes.push_back({20, 30, 50, 40, "COM1", 0x123456});
  options.boxes.push_back({400, 350, 100, 100, "edge", 0xFF0000});
  // The boxes are already in the options while overlay is still at its default, so listing them
  // must not be enough to draw them.
  Rgba8Image plain = renderer().render(frame_of({}), options);
  EXPECT_EQ(drawn_count(plain), 0);
  options.overlay = true;
  Rgba8Image img = renderer().render(frame_of({}), options);
  EXPECT_EQ(at(img, 20, 30), (Pixel{0x12, 0x34, 0x56, 255}));
  // A box covers x to x + w - 1 and y to y + h - 1: 20 + 50 - 1 = 69 and 30 + 40 - 1 = 69. So (69,
  // 69) is the last corner and (70, 70) is already outside.
  EXPECT_EQ(at(img, 69, 69), (Pixel{0x12, 0x34, 0x56, 255}));
  EXPECT_EQ(at(img, 69, 50), (Pixel{0x12, 0x34, 0x56, 255}));
  EXPECT_EQ(at(img, 45, 69), (Pixel{0x12, 0x34, 0x56, 255}));
  EXPECT_EQ(at(img, 70, 70).a, 0);
  // This box would reach column 499 and row 449, so its right and bottom sides are off the panel.
  // What remains of its left and top sides must still be drawn, up to the last column, 417.
  EXPECT_EQ(at(img, 400, 360), (Pixel{0xFF, 0, 0, 255}));
  EXPECT_EQ(at(img, 417, 350), (Pixel{0xFF, 0, 0, 255}));
}
