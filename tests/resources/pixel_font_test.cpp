/*
** The pixel font: fitted text meets its box on all four sides, strokes stay
** whole, and odd input (unknown characters, tiny or empty boxes) stays defined.
*/
#include "resources/pixel_font.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Renders text into masks and inspects which pixels are lit, without comparing against stored
// pictures. Most tests reduce a mask to a simple property: which of its borders are touched, how
// wide its empty columns run, or whether two masks are equal. The boxes come from a table of
// labels and sizes, and the final test feeds the fitting code degenerate sizes and text.
struct Edges {
  bool left = false, right = false, top = false, bottom = false;
};

// One lit pixel on a border is enough to mark that side, and a lit corner marks two.
Edges edges(const art::TextMask& m) {
  Edges e;
  for (int y = 0; y < m.height; ++y) {
    e.left |= m.lit(0, y);
    e.right |= m.lit(m.width - 1, y);
  }
  for (int x = 0; x < m.width; ++x) {
    e.top |= m.lit(x, 0);
    e.bottom |= m.lit(x, m.height - 1);
  }
  return e;
}

struct Fit {
  const char* text;
  int width, height;
};

/* The boxes the faceplate and the small images letter into. */
constexpr Fit kFits[] = {
    {"ACT COM1", 63, 10}, {"ACT COM2", 65, 10}, {"ACT NAV1", 60, 10}, {"ACT NAV2", 62, 10}, {"STBY", 32, 10},
    {"STBY", 16, 6},      {"CDI 1", 39, 11},    {"CDI 2", 42, 11},    {"GS", 17, 11},       {"MIN", 21, 11},
    {"DME1", 33, 11},     {"KNT1", 32, 11},     {"DME2", 35, 11},     {"KNT2", 34, 11},     {"ON", 16, 9},
    {"OFF", 20, 9},       {"COM1 ACT", 68, 11}, {"NAV2 ACT", 68, 11}, {"DME", 28, 11},      {"NM", 19, 11},
};

TEST(pixel_font, fitted_text_touches_all_four_sides_of_its_box) {
  for (const Fit& f : kFits) {
    art::TextMask m = art::render_text_fit(f.text, f.width, f.height);
    // The size is settled before the borders are examined, since edges reads the mask's own width
    // and height and would accept a mask of the wrong size.
    ASSERT_EQ(m.width, f.width) << f.text;
    ASSERT_EQ(m.height, f.height) << f.text;
    Edges e = edges(m);
    EXPECT_TRUE(e.left && e.right && e.top && e.bottom) << f.text << " in " << f.width << " x " << f.height;
  }
}

TEST(pixel_font, every_glyph_alone_fills_its_natural_box) {
  for (char c : std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-/?")) {
    art::TextMask m = art::render_text(std::string(1, c), 2);
    // At scale 2 a height of 10 means glyphs five units tall.
    EXPECT_EQ(m.height, 10) << c;
    Edges e = edges(m);
    EXPECT_TRUE(e.left && e.right) << c;
    // The hyphen is exempt from the top and bottom check but must still span its full width.
    if (c != '-') {
      EXPECT_TRUE(e.top && e.bottom) << c;
    }
  }
}

TEST(pixel_font, a_space_is_wider_than_the_letter_spacing) {
  /* "ACT COM1" must not read as one word: find the widest run of empty columns. */
  art::TextMask m = art::render_text_fit("ACT COM1", 63, 10);
  // A run of empty columns is measured when the next lit column ends it, so a trailing run is not
  // counted. The start value of 1000 makes the test fail if the text has no gaps: widest stays 0.
  int widest = 0, run = 0, narrowest_gap = 1000;
  for (int x = 0; x < m.width; ++x) {
    bool empty = true;
    for (int y = 0; y < m.height; ++y) empty &= !m.lit(x, y);
    if (empty) {
      ++run;
    } else {
      if (run) narrowest_gap = std::min(narrowest_gap, run);
      widest = std::max(widest, run);
      run = 0;
    }
  }
  // The space must be at least two columns wider than the narrowest gap; with a gap of 1 it needs
  // 3.
  EXPECT_GT(widest, narrowest_gap + 1);
}

TEST(pixel_font, text_is_the_same_at_natural_size_and_in_its_natural_box) {
  art::TextMask natural = art::render_text("KT", 2);
  art::TextMask fitted = art::render_text_fit("KT", natural.width, natural.height);
  EXPECT_EQ(natural.on, fitted.on);
}

TEST(pixel_font, unknown_characters_draw_as_a_question_mark) {
  EXPECT_FALSE(art::font_has('~'));
  EXPECT_FALSE(art::font_has('a'));
  EXPECT_TRUE(art::font_has('Q'));
  EXPECT_TRUE(art::font_has(' '));
  EXPECT_EQ(art::render_text("~", 1).on, art::render_text("?", 1).on);
}

TEST(pixel_font, boxes_too_small_or_empty_stay_in_bounds) {
  // Negative sizes are expected to clamp to 0, so -4 × -2 gives an empty mask. Empty or blank text
  // still gets its full 10 × 10 mask, and a box far larger than the letter is filled out to 400 ×
  // 200.
  for (Fit f : {Fit{"COM1 ACT", 5, 3}, Fit{"STBY", 1, 1}, Fit{"A", 0, 0}, Fit{"A", -4, -2}, Fit{"", 10, 10},
                Fit{"   ", 10, 10}, Fit{"A", 400, 200}}) {
    art::TextMask m = art::render_text_fit(f.text, f.width, f.height);
    EXPECT_EQ(m.width, std::max(f.width, 0)) << f.text;
    EXPECT_EQ(m.height, std::max(f.height, 0)) << f.text;
    EXPECT_EQ(m.on.size(), static_cast<size_t>(m.width) * static_cast<size_t>(m.height));
  }
  EXPECT_EQ(art::render_text("", 3).width, 0);
}

}  // namespace
