/*
** The contact sheet: every bitmap placed once, pure black shown as a checkerboard,
** near-black kept as it is, and a bitmap that does not decode still listed.
*/
#include "bench/render/contact_sheet.h"

#include <gtest/gtest.h>

#include <array>
#include <set>

#include "resources/dib.h"

namespace {

struct Pixel {
  uint8_t r, g, b, a;
  bool operator==(const Pixel&) const = default;
};

Pixel at(const bench::Rgba8Image& img, int x, int y) {
  const uint8_t* p =
      &img.rgba[(static_cast<size_t>(y) * static_cast<size_t>(img.width) + static_cast<size_t>(x)) * 4];
  return {p[0], p[1], p[2], p[3]};
}

/* A 16 × 8 bitmap: left half pure black, right half near-black, one red pixel at the top right. */
std::vector<uint8_t> fixture() {
  std::array<dib::Rgb, 256> pal{};
  pal[1] = {8, 8, 8};
  pal[2] = {250, 0, 0};
  std::vector<uint8_t> px(16 * 8, 0);
  for (int y = 0; y < 8; ++y)
    for (int x = 8; x < 16; ++x) px[static_cast<size_t>(y * 16 + x)] = 1;
  px[15] = 2;
  return dib::encode(16, 8, pal, px);
}

/* Finds the fixture by its red pixel: the cell's top right at any whole scale. */
bool find_red(const bench::Rgba8Image& s, int& rx, int& ry) {
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x)
      if (at(s, x, y) == Pixel{250, 0, 0, 255}) {
        rx = x, ry = y;
        return true;
      }
  return false;
}

TEST(contact_sheet, shows_pure_black_as_a_checkerboard_and_keeps_near_black) {
  bench::Rgba8Image s = bench::contact_sheet({{0x1400, fixture()}});
  ASSERT_GT(s.width, 0);
  ASSERT_EQ(s.rgba.size(), static_cast<size_t>(s.width) * static_cast<size_t>(s.height) * 4);
  int rx = 0, ry = 0;
  ASSERT_TRUE(find_red(s, rx, ry));
  /* The red pixel is the top-left of its enlarged block: the image starts 16 blocks to its left... */
  int scale = 0;
  while (at(s, rx + scale, ry) == Pixel{250, 0, 0, 255}) ++scale;
  int x0 = rx - 15 * scale, y0 = ry;
  std::set<int> greys;
  for (int y = 0; y < 8 * scale; ++y)
    for (int x = 0; x < 8 * scale; ++x) {
      Pixel p = at(s, x0 + x, y0 + y);
      EXPECT_TRUE(p.r == p.g && p.g == p.b && p.r > 100) << x << ", " << y;
      greys.insert(p.r);
    }
  EXPECT_EQ(greys.size(), 2u) << "two checker greys";
  EXPECT_EQ(at(s, x0 + 8 * scale, y0 + scale), (Pixel{8, 8, 8, 255}));
}

TEST(contact_sheet, lists_a_bitmap_that_does_not_decode_without_failing) {
  std::map<uint32_t, std::vector<uint8_t>> set = {{0x1100, {1, 2, 3}}, {0x1200, fixture()}, {0x2400, {}}};
  bench::Rgba8Image s = bench::contact_sheet(set);
  ASSERT_GT(s.height, 0);
  int rx = 0, ry = 0;
  EXPECT_TRUE(find_red(s, rx, ry)) << "the good bitmap is still shown";
  int marked = 0;
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) marked += at(s, x, y) == Pixel{255, 80, 64, 255};
  EXPECT_GT(marked, 0) << "undecodable bitmaps are captioned in the warning colour";
}

TEST(contact_sheet, an_empty_set_gives_a_small_blank_sheet) {
  bench::Rgba8Image s = bench::contact_sheet({});
  EXPECT_GT(s.width, 0);
  EXPECT_GT(s.height, 0);
  EXPECT_EQ(s.rgba.size(), static_cast<size_t>(s.width) * static_cast<size_t>(s.height) * 4);
}

}  // namespace
