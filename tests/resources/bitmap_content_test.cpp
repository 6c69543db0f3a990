/*
** What the bitmaps show where the gauge draws over them: pure black where nothing
** is drawn, near-black display, captions, fields, bands and scales at their places.
*/
#include <gtest/gtest.h>

#include "resources/bitmap_set.h"
#include "tests/resources/bitmap_helpers.h"

namespace {

using namespace testing_art;

constexpr uint32_t kFace = 0x2400;

// One rectangle that must hold nothing but one colour. Both corners of a Rect are inclusive: {148,
// 132, 148, 160} is a line one pixel wide, and {0, 0, 417, 2} is three rows deep. The text in what
// only names the region in a failure.
struct Fill {
  const char* what;
  uint32_t id;
  Rect r;
  dib::Rgb colour;
};

/* Regions of a single colour. */
const Fill kFills[] = {
    {"faceplate top margin", kFace, {0, 0, 417, 2}, kPureBlack},
    {"faceplate bottom margin", kFace, {0, 362, 417, 365}, kPureBlack},
    {"faceplate left margin", kFace, {0, 0, 4, 365}, kPureBlack},
    {"faceplate right margin", kFace, {416, 0, 417, 365}, kPureBlack},
    {"window left of the boxes", kFace, {91, 32, 93, 274}, kNearBlack},
    {"window above the boxes", kFace, {91, 32, 397, 34}, kNearBlack},
    {"window below the boxes", kFace, {91, 271, 397, 274}, kNearBlack},
    {"window between the top boxes", kFace, {204, 32, 284, 98}, kNearBlack},
    {"COM ACT area", kFace, {209, 44, 276, 68}, kNearBlack},
    {"NAV ACT area", kFace, {209, 236, 276, 260}, kNearBlack},
    {"NAV1 DME strip", kFace, {96, 221, 200, 240}, kNearBlack},
    {"NAV2 DME strip", kFace, {287, 221, 391, 240}, kNearBlack},
    {"GS cell", kFace, {237, 183, 279, 201}, kNearBlack},
    {"MIN cell", kFace, {237, 204, 279, 221}, kNearBlack},
    {"GS/MIN parting rows", kFace, {237, 202, 279, 203}, kBlue},
    {"CDI 1 above the dots, left of the line", kFace, {98, 132, 147, 142}, kNearBlack},
    {"CDI 1 below the dots, right of the line", kFace, {149, 147, 198, 160}, kNearBlack},
    {"CDI 2 above the dots, right of the line", kFace, {340, 132, 389, 142}, kNearBlack},
    {"CDI 2 below the dots, left of the line", kFace, {289, 147, 338, 160}, kNearBlack},
    {"CDI 1 centre line", kFace, {148, 132, 148, 160}, kWhite},
    {"CDI 2 centre line", kFace, {339, 132, 339, 160}, kWhite},
    {"CDI 1 frame top", kFace, {96, 130, 200, 131}, kBlue},
    {"CDI 1 frame bottom", kFace, {96, 161, 200, 162}, kBlue},
    {"CDI 1 frame left", kFace, {96, 130, 97, 162}, kBlue},
    {"CDI 1 frame right", kFace, {199, 130, 200, 162}, kBlue},
    {"CDI 2 frame top", kFace, {287, 130, 391, 131}, kBlue},
    {"CDI 2 frame bottom", kFace, {287, 161, 391, 162}, kBlue},
    {"CDI 2 frame left", kFace, {287, 130, 288, 162}, kBlue},
    {"CDI 2 frame right", kFace, {390, 130, 391, 162}, kBlue},
    {"HDG frame top", kFace, {223, 99, 261, 99}, kPlateCyan},
    {"HDG frame bottom", kFace, {223, 115, 261, 115}, kPlateCyan},
    {"HDG frame sides", kFace, {223, 99, 223, 115}, kPlateCyan},
    {"GS/MIN frame top", kFace, {207, 181, 281, 181}, kPlateCyan},
    {"GS/MIN frame bottom", kFace, {207, 224, 281, 224}, kPlateCyan},
    {"GS/MIN frame left", kFace, {207, 181, 207, 224}, kPlateCyan},
    {"GS/MIN frame right", kFace, {281, 181, 281, 224}, kPlateCyan},
    {"COM1 field below its caption", kFace, {95, 51, 201, 96}, kBlue},
    {"COM2 field below its caption", kFace, {286, 51, 392, 96}, kBlue},
    {"NAV1 field between caption and strip", kFace, {95, 197, 201, 220}, kBlue},
    {"NAV2 field between caption and strip", kFace, {286, 197, 392, 220}, kBlue},
    {"NAV1 field below the strip", kFace, {95, 241, 201, 242}, kBlue},
    {"COM1 band left of STBY", kFace, {95, 97, 167, 123}, kPlateCyan},
    {"COM2 band left of STBY", kFace, {286, 97, 358, 123}, kPlateCyan},
    {"NAV1 band left of STBY", kFace, {95, 243, 167, 269}, kPlateCyan},
    {"NAV2 band left of STBY", kFace, {286, 243, 358, 269}, kPlateCyan},
    {"COM1 band below STBY", kFace, {95, 109, 201, 123}, kPlateCyan},
    {"NAV2 band below STBY", kFace, {286, 255, 392, 269}, kPlateCyan},
    {"COM1 box outline, left", kFace, {94, 35, 94, 124}, kLightBlue},
    {"COM1 box outline, top", kFace, {94, 35, 203, 35}, kLightBlue},
    {"COM1 box outline, bottom", kFace, {94, 124, 203, 124}, kLightBlue},
    {"COM1 box inner line, right", kFace, {202, 36, 202, 123}, kBlue},
    {"COM1 box outline, right", kFace, {203, 35, 203, 124}, kLightBlue},
    {"COM2 box outline, right", kFace, {394, 35, 394, 124}, kLightBlue},
    {"NAV1 box outline, top", kFace, {94, 182, 203, 182}, kLightBlue},
    {"NAV2 box outline, top", kFace, {285, 181, 394, 181}, kLightBlue},
    {"NAV2 box outline, bottom", kFace, {285, 270, 394, 270}, kLightBlue},
    {"cover image 0", 0x1800, {0, 0, 304, 238}, kNearBlack},
    {"cover image 1", 0x1801, {0, 0, 304, 238}, kPureBlack},
    {"blank COM annunciator", 0x1100, {0, 0, 67, 24}, kNearBlack},
    {"blank NAV annunciator", 0x1200, {0, 0, 67, 24}, kNearBlack},
    {"switch OFF right of the lens", 0x2200, {20, 0, 35, 28}, kPureBlack},
    {"switch ON left of the lens", 0x2201, {0, 0, 14, 28}, kPureBlack},
};

// The renderer leaves pure black out and draws near black, so a region in the wrong one of the two
// fails here even though it looks much the same.
TEST(bitmap_content, regions_hold_a_single_colour) {
  for (const Fill& f : kFills) {
    std::string bad = first_failing(image(f.id), f.r, [&](dib::Rgb c) { return c == f.colour; });
    EXPECT_EQ(bad, "") << f.what << " at " << str(f.r) << " should be " << str(f.colour);
  }
}

// The smallest box round colour inside search must equal extent exactly. The search area has to
// keep out other marks of that colour: the COM1 STBY search starts at row 97, below the blue field
// that ends at row 96, and stops at column 201, before the blue inner line at 202. Widening it
// would make the box grow.
struct Extent {
  const char* what;
  uint32_t id;
  Rect search;
  dib::Rgb colour;
  Rect extent;
};

/* Lettering and marks: the bounding box of their colour inside a search area. */
const Extent kExtents[] = {
    {"ACT COM1", kFace, {95, 37, 201, 96}, kPlateCyan, {99, 41, 161, 50}},
    {"ACT COM2", kFace, {286, 37, 392, 96}, kPlateCyan, {291, 41, 355, 50}},
    {"ACT NAV1", kFace, {95, 183, 201, 220}, kPlateCyan, {99, 187, 158, 196}},
    {"ACT NAV2", kFace, {286, 183, 392, 220}, kPlateCyan, {291, 187, 352, 196}},
    {"COM1 STBY", kFace, {95, 97, 201, 123}, kBlue, {168, 99, 199, 108}},
    {"COM2 STBY", kFace, {286, 97, 392, 123}, kBlue, {359, 99, 390, 108}},
    {"NAV1 STBY", kFace, {95, 243, 201, 269}, kBlue, {168, 245, 199, 254}},
    {"NAV2 STBY", kFace, {286, 243, 392, 269}, kBlue, {359, 245, 390, 254}},
    {"CDI 1 caption", kFace, {98, 163, 203, 180}, kPlateCyan, {129, 167, 167, 177}},
    {"CDI 2 caption", kFace, {287, 163, 394, 180}, kPlateCyan, {318, 167, 359, 177}},
    {"GS caption", kFace, {208, 182, 236, 201}, kPlateCyan, {216, 187, 232, 197}},
    {"MIN caption", kFace, {208, 204, 236, 223}, kPlateCyan, {212, 208, 232, 218}},
    {"aircraft symbol", kFace, {205, 126, 282, 178}, kWhite, {232, 141, 251, 160}},
    {"upper left STBY caption", kFace, {16, 64, 44, 78}, kWhite, {22, 68, 37, 73}},
    {"upper right STBY caption", kFace, {46, 64, 74, 78}, kWhite, {52, 68, 67, 73}},
    {"lower left STBY caption", kFace, {16, 239, 44, 251}, kWhite, {22, 241, 37, 246}},
    {"lower right STBY caption", kFace, {46, 239, 74, 251}, kWhite, {52, 241, 67, 246}},
    {"DME1 lettering", kFace, {95, 291, 139, 313}, kWhite, {99, 298, 131, 308}},
    {"KNT1 lettering", kFace, {157, 291, 202, 313}, kWhite, {163, 298, 194, 308}},
    {"DME2 lettering", kFace, {287, 291, 332, 313}, kWhite, {292, 299, 326, 309}},
    {"KNT2 lettering", kFace, {350, 290, 395, 313}, kWhite, {355, 298, 388, 308}},
    {"ON caption", kFace, {377, 326, 403, 340}, kWhite, {380, 329, 395, 337}},
    {"OFF caption", kFace, {377, 342, 403, 357}, kWhite, {380, 345, 399, 353}},
    {"COM1 ACT", 0x1101, {0, 0, 67, 24}, kLampCyan, {0, 0, 67, 10}},
    {"COM2 ACT", 0x1102, {0, 0, 67, 24}, kLampCyan, {0, 14, 67, 24}},
    {"COM1 ACT over COM2 ACT, upper", 0x1103, {0, 0, 67, 12}, kLampCyan, {0, 0, 67, 10}},
    {"COM1 ACT over COM2 ACT, lower", 0x1103, {0, 12, 67, 24}, kLampCyan, {0, 14, 67, 24}},
    {"NAV1 ACT", 0x1201, {0, 0, 67, 24}, kLampCyan, {0, 0, 67, 10}},
    {"NAV2 ACT", 0x1202, {0, 0, 67, 24}, kLampCyan, {0, 14, 67, 24}},
    {"NAV1 ACT over NAV2 ACT, upper", 0x1203, {0, 0, 67, 12}, kLampCyan, {0, 0, 67, 10}},
    {"NAV1 ACT over NAV2 ACT, lower", 0x1203, {0, 12, 67, 24}, kLampCyan, {0, 14, 67, 24}},
    {"DME label", 0x1300, {0, 0, 27, 10}, kLabelCyan, {0, 0, 27, 10}},
};

// Image 0x1103 has two entries because both its lines use one colour; a single search would join
// them into one box.
TEST(bitmap_content, lettering_and_marks_fill_their_extents) {
  for (const Extent& e : kExtents) {
    Rect got = bbox(image(e.id), e.search, e.colour);
    EXPECT_EQ(str(got), str(e.extent)) << e.what << " in " << std::hex << e.id;
  }
}

TEST(bitmap_content, label_and_unit_letters_are_cyan_on_pure_black_at_full_height) {
  for (uint32_t id : {0x1300u, 0x1301u, 0x2000u, 0x2001u}) {
    const dib::Decoded& img = image(id);
    Rect all{0, 0, img.width - 1, img.height - 1};
    EXPECT_EQ(first_failing(img, all, [](dib::Rgb c) { return c == kPureBlack || c == kLabelCyan; }), "")
        << std::hex << id;
    Rect letters = bbox(img, all, kLabelCyan);
    EXPECT_EQ(letters.y0, 0) << std::hex << id;
    EXPECT_EQ(letters.y1, img.height - 1) << std::hex << id;
    // Full height alone could be one upright stroke, so the letters must also span more than half
    // the width.
    EXPECT_GT(letters.x1 - letters.x0, img.width / 2) << std::hex << id;
  }
}

// The low two bits of the id say which lines are lit: bit 0 the upper, rows 0 to 10, bit 1 the
// lower, rows 14 to 24. So 0x1101 shows the upper, 0x1202 the lower, 0x1203 both and 0x1100 none.
// Rows 11 to 13 stay near black in each.
TEST(bitmap_content, annunciators_are_near_black_and_cyan_only_and_letters_keep_to_their_lines) {
  for (uint32_t id : {0x1100u, 0x1101u, 0x1102u, 0x1103u, 0x1200u, 0x1201u, 0x1202u, 0x1203u}) {
    const dib::Decoded& img = image(id);
    EXPECT_EQ(
        first_failing(img, {0, 0, 67, 24}, [](dib::Rgb c) { return c == kNearBlack || c == kLampCyan; }), "")
        << std::hex << id;
    EXPECT_EQ(first_failing(img, {0, 11, 67, 13}, [](dib::Rgb c) { return c == kNearBlack; }), "")
        << std::hex << id;
    bool upper = (id & 1) != 0, lower = (id & 2) != 0;
    // An x0 of at most 67 counts as letters found. For a blank line the test needs bbox to return
    // an x0 above 67, so a change to its empty result would break this check.
    EXPECT_EQ(bbox(img, {0, 0, 67, 10}, kLampCyan).x0 <= 67, upper) << std::hex << id;
    EXPECT_EQ(bbox(img, {0, 14, 67, 24}, kLampCyan).x0 <= 67, lower) << std::hex << id;
  }
}

// Both families fill the same extents in the table above, so a COM image drawn with NAV letters
// would pass there; comparing the bytes catches it.
TEST(bitmap_content, com_and_nav_annunciators_differ_in_their_letters) {
  EXPECT_NE(art::make_dib(0x1101), art::make_dib(0x1201));
  EXPECT_NE(art::make_dib(0x1102), art::make_dib(0x1202));
}

TEST(bitmap_content, seven_dots_per_scale_sit_on_rows_143_to_146_with_a_gap_row_each_side) {
  // First and last column of a dot, both inclusive. The first seven belong to CDI 1, the rest to
  // CDI 2. The middle dot of each scale is five wide, 146 to 150 and 337 to 341, so that it sits
  // evenly about the centre line at 148 or 339; the others are four wide.
  struct Dot {
    int x0, x1;
  };
  const Dot kDots[] = {{99, 102},  {115, 118}, {131, 134}, {146, 150}, {162, 165}, {178, 181}, {194, 197},
                       {290, 293}, {306, 309}, {322, 325}, {337, 341}, {353, 356}, {369, 372}, {385, 388}};
  const dib::Decoded& img = image(kFace);
  for (const Dot& d : kDots) {
    EXPECT_EQ(first_failing(img, {d.x0, 143, d.x1, 146}, [](dib::Rgb c) { return c == kWhite; }), "")
        << "dot at x " << d.x0;
    // Rows 142 and 147 must be clear above and below the dot, except at 148 and 339, where the
    // white centre lines cross them.
    for (int y : {142, 147})
      for (int x = d.x0; x <= d.x1; ++x)
        if (x != 148 && x != 339) {
          EXPECT_EQ(img.at(x, y), kNearBlack) << x << ", " << y;
        }
    // One row stands for the sides: at 144 the pixel on either side of the dot must be background,
    // so a wider dot or touching neighbours fail.
    EXPECT_EQ(img.at(d.x0 - 1, 144), kNearBlack) << d.x0;
    EXPECT_EQ(img.at(d.x1 + 1, 144), kNearBlack) << d.x1;
  }
}

TEST(bitmap_content, pointer_is_the_arrowhead_exactly) {
  // X is pure white and a dot pure black, with no shades between, so a smoothed edge would fail.
  // Row 0 holds the tip alone in column 4.
  const char* kRows[7] = {"....X....", "....X....", "...XXX...", "..XXXXX..",
                          ".XXXXXXX.", "XXXXXXXXX", "XXXXXXXXX"};
  const dib::Decoded& img = image(0x1400);
  ASSERT_EQ(img.width, 9);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 9; ++x)
      EXPECT_EQ(img.at(x, y), kRows[y][x] == 'X' ? kPureWhite : kPureBlack) << x << ", " << y;
}

TEST(bitmap_content, switch_lens_sits_at_the_left_when_off_and_the_right_when_on) {
  // The two extents are the same size, 18 by 22, and 13 columns apart, so the lens must slide
  // without changing size.
  struct Case {
    uint32_t id;
    Rect extent;
  };
  for (Case c : {Case{0x2200, {2, 3, 19, 24}}, Case{0x2201, {15, 3, 32, 24}}}) {
    const dib::Decoded& img = image(c.id);
    // Starts inside out, so the first drawn pixel sets all four sides; an image with nothing drawn
    // keeps this value and cannot match.
    Rect drawn{img.width, img.height, -1, -1};
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < img.width; ++x)
        if (img.at(x, y) != kPureBlack)
          drawn = {std::min(drawn.x0, x), std::min(drawn.y0, y), std::max(drawn.x1, x),
                   std::max(drawn.y1, y)};
    EXPECT_EQ(str(drawn), str(c.extent)) << std::hex << c.id;
    // The bounding box alone would accept an outline or scattered pixels, so the area must also
    // have no pure black hole.
    EXPECT_EQ(first_failing(img, c.extent, [](dib::Rgb p) { return p != kPureBlack; }), "")
        << std::hex << c.id;
  }
  dib::Rgb off = image(0x2200).at(11, 15), on = image(0x2201).at(24, 15);
  EXPECT_TRUE(off.g >= off.r && off.g >= off.b && off.g - off.b < 40 && off.g > 120)
      << "pale grey-green " << str(off);
  EXPECT_TRUE(on.r > 200 && on.r > on.g && on.g > on.b + 40) << "lit amber " << str(on);
}

TEST(bitmap_content, controls_are_drawn_where_the_mouse_areas_are) {
  const dib::Decoded& img = image(kFace);
  // Counts both blacks as undrawn, so a control that has been left out fails whether margin or
  // display black shows there.
  auto drawn = [](dib::Rgb c) { return c != kPureBlack && c != kNearBlack; };
  /* Knobs: a disc of radius 26 with no undrawn pixel, light ring at the top, lettering inside. */
  struct Knob {
    int cx, cy;
  };
  for (Knob k : {Knob{42, 37}, Knob{42, 151}, Knob{41, 210}, Knob{41, 321}}) {
    for (int y = -26; y <= 26; ++y)
      for (int x = -26; x <= 26; ++x)
        if (x * x + y * y <= 26 * 26) {
          EXPECT_TRUE(drawn(img.at(k.cx + x, k.cy + y))) << k.cx + x << ", " << k.cy + y;
        }
    // 17 left and 17 up is about 24 from the centre, just inside the radius of 26, on the upper
    // left of the ring.
    dib::Rgb ring = img.at(k.cx - 17, k.cy - 17);
    EXPECT_GT(ring.r, 150) << "light ring of the knob at " << k.cx << ", " << k.cy;
    EXPECT_LE(bbox(img, {k.cx - 12, k.cy - 6, k.cx + 12, k.cy + 6}, kWhite).x0, k.cx) << k.cx << ", " << k.cy;
  }
  /* STBY buttons: dark face with amber flecks and a white arrow; the bottom buttons light grey. */
  for (Rect face :
       {Rect{19, 81, 40, 110}, Rect{49, 81, 70, 110}, Rect{19, 254, 40, 282}, Rect{49, 254, 70, 282}}) {
    EXPECT_EQ(first_failing(img, face, drawn), "") << str(face);
    // Red has to lead green by more than 20, and green to exceed blue, which neither greys nor
    // white can do. Counting pixels leaves the exact pattern of flecks free.
    int amber = 0, white = 0;
    for (int y = face.y0; y <= face.y1; ++y)
      for (int x = face.x0; x <= face.x1; ++x) {
        dib::Rgb c = img.at(x, y);
        amber += c.r > c.g + 20 && c.g > c.b;
        white += c == kWhite;
      }
    EXPECT_GT(amber, 5) << str(face);
    EXPECT_GT(white, 20) << str(face);
  }
  for (Rect b : {Rect{95, 291, 139, 313}, Rect{157, 291, 202, 313}, Rect{229, 290, 257, 313},
                 Rect{287, 291, 332, 313}, Rect{350, 290, 395, 313}}) {
    EXPECT_EQ(first_failing(img, b, drawn), "") << str(b);
    // Three pixels in from the left edge keeps the sample off the lettering: for DME1 it is (98,
    // 302), and the letters start at column 99.
    dib::Rgb mid = img.at(b.x0 + 3, (b.y0 + b.y1) / 2);
    EXPECT_TRUE(mid.r == mid.g && mid.g == mid.b && mid.r > 110)
        << "light grey at " << str(b) << ": " << str(mid);
  }
  EXPECT_GT(bbox(img, {232, 293, 254, 310}, kWhite).x1, 0) << "centre button pictogram";
  EXPECT_EQ(
      first_failing(img, {76, 30, 83, 274}, [](dib::Rgb c) { return c.r == c.g && c.g == c.b && c.r > 110; }),
      "")
      << "the rail is light grey";
  EXPECT_EQ(first_failing(img, {339, 327, 375, 350}, drawn), "") << "the switch recess is drawn";
  // Dark alone would accept pure black, so the check above rules out undrawn pixels. This area is
  // two pixels smaller on each side, which leaves the edge of the recess out.
  EXPECT_EQ(first_failing(img, {341, 329, 373, 348}, [](dib::Rgb c) { return c.r < 60; }), "")
      << "the switch recess is dark";
}

/* Each button's dark outline runs all round, one pixel outside the face extent
   that the faceplate table gives, so a face one pixel wider or narrower shows. */
TEST(bitmap_content, every_button_outline_lies_one_pixel_outside_its_face) {
  const dib::Decoded& img = image(kFace);
  struct Button {
    const char* name;
    Rect face;
  };
  // These faces repeat coordinates used in the test of the controls above, so a moved button has
  // to be changed in both.
  const Button buttons[] = {
      {"COM1 STBY", {19, 81, 40, 110}},  {"COM2 STBY", {49, 81, 70, 110}}, {"NAV1 STBY", {19, 254, 40, 282}},
      {"NAV2 STBY", {49, 254, 70, 282}}, {"DME1", {95, 291, 139, 313}},    {"KNT1", {157, 291, 202, 313}},
      {"centre", {229, 290, 257, 313}},  {"DME2", {287, 291, 332, 313}},   {"KNT2", {350, 290, 395, 313}},
  };
  // Visits the border of an inclusive Rect. The two rows take in the corners, so the column loop
  // runs from y0 + 1 to y1 - 1 and does not visit them again.
  auto ring = [](Rect r, auto visit) {
    for (int x = r.x0; x <= r.x1; ++x) visit(x, r.y0), visit(x, r.y1);
    for (int y = r.y0 + 1; y < r.y1; ++y) visit(r.x0, y), visit(r.x1, y);
  };
  for (const Button& b : buttons) {
    SCOPED_TRACE(b.name);
    const Rect& f = b.face;
    // The corner sample sets the colour the whole outline must match, so a gap or change of shade
    // fails; only red is tested for darkness.
    dib::Rgb outline = img.at(f.x0 - 1, f.y0 - 1);
    EXPECT_LT(outline.r, 40) << "a dark outline: " << str(outline);
    ring({f.x0 - 1, f.y0 - 1, f.x1 + 1, f.y1 + 1}, [&](int x, int y) {
      EXPECT_EQ(img.at(x, y), outline) << "outline at " << x << ", " << y << ": " << str(img.at(x, y));
    });
    // A face {19, 81, 40, 110} has its outline in columns 18 and 41. Were the face a column wider,
    // 41 would show face colour and fail above; a column narrower, and the outline at 40 would
    // fail here.
    ring(f, [&](int x, int y) { EXPECT_NE(img.at(x, y), outline) << "face edge at " << x << ", " << y; });
  }
}

// The amber flecks and other textures must come out the same on each call, so drawing may not rest
// on a clock, an unseeded random source or uninitialised memory.
TEST(bitmap_content, drawing_twice_gives_the_same_bytes) {
  for (uint32_t id : art::bitmap_ids()) EXPECT_EQ(art::make_dib(id), art::make_dib(id)) << std::hex << id;
}

}  // namespace
