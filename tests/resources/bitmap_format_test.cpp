/*
** The stored form of every bitmap: header fields, a full 256-entry colour table,
** padded bottom-up rows, and the identifiers and sizes of the set.
*/
#include <gtest/gtest.h>

#include <array>

#include "resources/bitmap_set.h"
#include "resources/dib.h"
#include "tests/resources/bitmap_helpers.h"

namespace {

using namespace testing_art;

// Checks the stored bytes of the bitmaps at fixed offsets: a 40-byte header, 1024 bytes of colour
// table, then pixels from offset 1064. The expected sizes are written out here and not taken from
// the drawing code, so a change to a bitmap's dimensions must be made in this table too. The last
// tests call the encoder directly with a 3 × 2 image small enough to follow byte by byte.
struct Size {
  uint32_t id;
  int width, height;
};

// Must stay in ascending identifier order, because the first test compares this sequence directly
// with bitmap_ids.
constexpr Size kSizes[] = {
    {0x1100, 68, 25}, {0x1101, 68, 25},   {0x1102, 68, 25},   {0x1103, 68, 25}, {0x1200, 68, 25},
    {0x1201, 68, 25}, {0x1202, 68, 25},   {0x1203, 68, 25},   {0x1300, 28, 11}, {0x1301, 28, 11},
    {0x1400, 9, 7},   {0x1800, 305, 239}, {0x1801, 305, 239}, {0x2000, 19, 11}, {0x2001, 19, 11},
    {0x2200, 36, 29}, {0x2201, 36, 29},   {0x2400, 418, 366},
};

TEST(bitmap_set, holds_the_eighteen_identifiers_in_ascending_order) {
  std::vector<uint32_t> want;
  for (const Size& s : kSizes) want.push_back(s.id);
  EXPECT_EQ(art::bitmap_ids(), want);
}

TEST(bitmap_set, unknown_identifier_gives_no_bytes) {
  // The values lie below, between and above the real identifiers; 0x1104 is one past the last of
  // its run.
  for (uint32_t id : {0u, 0x1104u, 0x13FFu, 0x2402u, 0xFFFFFFFFu})
    EXPECT_TRUE(art::make_dib(id).empty()) << id;
}

TEST(bitmap_format, every_header_is_an_8_bit_uncompressed_info_header_with_a_full_colour_table) {
  for (const Size& s : kSizes) {
    SCOPED_TRACE(testing::Message() << std::hex << s.id);
    std::vector<uint8_t> b = art::make_dib(s.id);
    // Rows are padded to a multiple of 4 bytes: width 9 takes 12, 305 takes 308, and 68 stays 68.
    // For 0x1400 the whole bitmap is then 40 + 1024 + 12 × 7 = 1148 bytes.
    size_t stride = (static_cast<size_t>(s.width) + 3) / 4 * 4;
    ASSERT_EQ(b.size(), 40 + 1024 + stride * static_cast<size_t>(s.height));
    EXPECT_EQ(dib::read_u32(b, 0), 40u);
    EXPECT_EQ(static_cast<int32_t>(dib::read_u32(b, 4)), s.width);
    EXPECT_EQ(static_cast<int32_t>(dib::read_u32(b, 8)), s.height) << "positive height: rows bottom-up";
    EXPECT_EQ(dib::read_u16(b, 12), 1);
    EXPECT_EQ(dib::read_u16(b, 14), 8);
    EXPECT_EQ(dib::read_u32(b, 16), 0u) << "BI_RGB";
    EXPECT_EQ(dib::read_u32(b, 20), stride * static_cast<size_t>(s.height));
    EXPECT_EQ(dib::read_u32(b, 32), 256u) << "colours used";
    EXPECT_EQ(dib::read_u32(b, 36), 256u) << "colours important";
    for (size_t i = 0; i < 256; ++i) EXPECT_EQ(b[40 + 4 * i + 3], 0) << "reserved byte of entry " << i;
    /* Padding bytes are zero, so the stored bytes never depend on leftovers. */
    for (int row = 0; row < s.height; ++row)
      for (size_t x = static_cast<size_t>(s.width); x < stride; ++x)
        EXPECT_EQ(b[1064 + static_cast<size_t>(row) * stride + x], 0) << "row " << row;
    dib::Decoded d;
    EXPECT_TRUE(dib::decode(b, d));
  }
}

TEST(bitmap_format, rows_are_stored_bottom_up) {
  /* The pointer's widest rows are at the bottom of the image, so the first stored row is full. */
  std::vector<uint8_t> b = art::make_dib(0x1400);
  // Looks a stored pixel up in the colour table, whose entries hold blue, green, red, reserved in
  // that order. The 12 is the padded row length of this 9-pixel-wide image.
  auto colour = [&](size_t stored_row, size_t x) {
    uint8_t i = b[1064 + stored_row * 12 + x];
    return dib::Rgb{b[40 + 4 * i + 2], b[40 + 4 * i + 1], b[40 + 4 * i]};
  };
  for (size_t x = 0; x < 9; ++x) EXPECT_EQ(colour(0, x), kPureWhite) << x;
  for (size_t x = 0; x < 9; ++x) EXPECT_EQ(colour(6, x), x == 4 ? kPureWhite : kPureBlack) << x;
  /* COM1 ACT sits on the top rows: in storage, the last rows. */
  std::vector<uint8_t> lamp = art::make_dib(0x1101);
  // Counts pixels whose index differs from the first stored one, the bottom left. Row 24 in
  // storage is the top of the 25-row image, and 68 needs no padding, so the row length equals the
  // width.
  int lit_last = 0, lit_first = 0;
  for (size_t x = 0; x < 68; ++x) {
    lit_last += lamp[1064 + 24 * 68 + x] != lamp[1064];
    lit_first += lamp[1064 + x] != lamp[1064];
  }
  EXPECT_GT(lit_last, 0);
  EXPECT_EQ(lit_first, 0);
}

TEST(dib_encode, round_trips_an_odd_width_image_with_padding) {
  std::array<dib::Rgb, 256> pal{};
  pal[1] = {10, 20, 30};
  pal[2] = {200, 100, 50};
  // Pixels go in top row first, so 1 2 2 is row 0 and 0 0 1 is row 1. Storage turns them round and
  // pads each to 4 bytes: 0 0 1 0, then 1 2 2 0.
  std::vector<uint8_t> px = {1, 2, 2, /* top */ 0, 0, 1};
  std::vector<uint8_t> b = dib::encode(3, 2, pal, px);
  ASSERT_EQ(b.size(), 40u + 1024u + 8u);
  EXPECT_EQ(b[1064], 0); /* bottom row first */
  EXPECT_EQ(b[1066], 1);
  EXPECT_EQ(b[1067], 0); /* padding */
  EXPECT_EQ(b[1068], 1);
  dib::Decoded d;
  ASSERT_TRUE(dib::decode(b, d));
  EXPECT_EQ(d.at(0, 0), (dib::Rgb{10, 20, 30}));
  EXPECT_EQ(d.at(2, 0), (dib::Rgb{200, 100, 50}));
  EXPECT_EQ(d.at(1, 1), (dib::Rgb{0, 0, 0}));
}

TEST(dib_encode, refuses_sizes_that_do_not_match_the_pixels) {
  std::array<dib::Rgb, 256> pal{};
  std::vector<uint8_t> px(6);
  EXPECT_TRUE(dib::encode(4, 2, pal, px).empty());
  EXPECT_TRUE(dib::encode(0, 6, pal, px).empty());
  // The product of -3 and -2 is 6, which matches the pixel count, so only a check on the sign can
  // refuse this case.
  EXPECT_TRUE(dib::encode(-3, -2, pal, px).empty());
  EXPECT_TRUE(dib::encode(6, 1, pal, px).size() > 0);
}

}  // namespace
