/*
** Background bitmaps from their bytes: what each odd but readable file gives, and
** what each damaged one is refused as; a palette shorter than its indexes reach
** gives black, never whatever memory held.
*/
#include "bench/panelcfg/bitmap.h"

#include <gtest/gtest.h>

#include "tests/bench/panelcfg/bmp_fixture.h"

using namespace bench::panelcfg;
using fixtures::put16;
using fixtures::put32;
using fixtures::Rgb;

namespace {

// The span points into the string without copying it, so the string has to outlive every use of
// the span. The tests keep theirs in the cases array.
std::span<const uint8_t> bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

/* a file header and an OS/2 header (12 bytes): 4096 x 4096 at 24 bits, and nothing after */
std::string os2_header_only() {
  // 14 bytes of file header and 12 of OS/2 header make the 26 written both as file size and as
  // pixel offset. The sides are exactly the 4096 allowed, so the refusal has to come from the
  // missing pixels, 4096 * 3 * 4096 bytes, and not from the size check.
  std::string s = "BM";
  put32(s, 26);
  put32(s, 0);
  put32(s, 26);
  put32(s, 12);
  put16(s, 4096);
  put16(s, 4096);
  put16(s, 1);
  put16(s, 24);
  return s;
}

/* an OS/2 8-bit bitmap, 3 x 1, with a palette of `palette` entries of 3 bytes */
std::string os2_bmp8(const std::vector<Rgb>& palette, const std::vector<uint8_t>& indices) {
  // An OS/2 palette entry is three bytes, blue first, with no fourth byte. Its header has no field
  // for the number of colours, so only the pixel offset shows where the palette ends: two entries
  // put it at 26 + 6 = 32.
  std::string pal;
  for (const Rgb& c : palette)
    pal += {static_cast<char>(c.b), static_cast<char>(c.g), static_cast<char>(c.r)};
  std::string data(indices.begin(), indices.end());
  // Rows are padded to a multiple of four bytes. The fixed 4 suits one row of up to four pixels; a
  // longer row would be cut here.
  data.resize(4, '\0');
  const uint32_t offset = 26 + static_cast<uint32_t>(pal.size());
  std::string s = "BM";
  put32(s, offset + 4);
  put32(s, 0);
  put32(s, offset);
  put32(s, 12);
  put16(s, static_cast<uint32_t>(indices.size()));
  put16(s, 1);
  put16(s, 1);
  put16(s, 8);
  return s + pal + data;
}

/* RGBA of each pixel, black transparent */
std::vector<uint8_t> rgba(const std::vector<Rgb>& pixels) {
  // Alpha is 0 only when all three channels are 0, so a nearly black pixel such as 1, 0, 0 stays
  // opaque.
  std::vector<uint8_t> out;
  for (const Rgb& p : pixels)
    out.insert(out.end(), {p.r, p.g, p.b, (p.r | p.g | p.b) ? uint8_t(255) : uint8_t(0)});
  return out;
}

}  // namespace

TEST(bitmap, readable_files_give_their_size_and_pixels_in_order) {
  const Rgb red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, white{255, 255, 255}, black{0, 0, 0};
  const Rgb grey{10, 20, 30};
  // Entry 0 is grey and the other 255 are white, so index 0 proves that the palette's start is
  // found, and 254 and 255 that its far end is reached.
  std::vector<Rgb> full(256, white);
  full[0] = grey;
  struct Case {
    const char* name;
    std::string file;
    int w, h;
    std::vector<Rgb> pixels; /* from the top */
  } cases[] = {
      {"bottom-up 24-bit", fixtures::bmp24(2, 2, {red, green, blue, white}), 2, 2, {red, green, blue, white}},
      {"top-down 24-bit",
       fixtures::bmp24(2, 2, {red, green, blue, white}, true),
       2,
       2,
       {red, green, blue, white}},
      {"8-bit, a whole palette", fixtures::bmp8(2, 1, full, {0, 255}), 2, 1, {grey, white}},
      {"8-bit, indexes past a palette of 2",
       fixtures::bmp8(3, 1, {grey, red}, {1, 200, 255}),
       3,
       1,
       {red, black, black}},
      {"8-bit, no palette at all", fixtures::bmp8(2, 1, {}, {0, 7}), 2, 1, {black, black}},
      {"OS/2 8-bit, indexes past a palette of 2", os2_bmp8({grey, red}, {0, 1, 9}), 3, 1, {grey, red, black}},
      {"OS/2 8-bit, a whole palette", os2_bmp8(full, {0, 255, 254}), 3, 1, {grey, white, white}},
  };
  for (const Case& c : cases) {
    // The size is read on its own first and then with the pixels; both ways have to agree on every
    // file.
    auto size = bitmap_size(bytes(c.file));
    // Asserted because the size is dereferenced next; the reason is printed if the file is
    // refused.
    ASSERT_TRUE(size) << c.name << ": " << size.why();
    EXPECT_EQ(*size, std::pair(c.w, c.h)) << c.name;
    auto image = decode_bitmap(bytes(c.file));
    ASSERT_TRUE(image) << c.name << ": " << image.why();
    EXPECT_EQ(image->width, c.w) << c.name;
    EXPECT_EQ(image->height, c.h) << c.name;
    EXPECT_EQ(image->rgba, rgba(c.pixels)) << c.name;
  }
}

TEST(bitmap, damaged_files_are_refused_with_the_reason) {
  // Two pixels take 6 bytes, padded to 8 a row, so the file is 54 + 2 * 8 = 70 bytes long.
  // Dropping the last one gives the 69 in the messages below.
  const std::string b24 = fixtures::bmp24(2, 2, {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}});
  const std::string top_down = fixtures::bmp24(2, 2, {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, true);
  std::string huge_top_down = b24;
  // The height lies at offset 22: 14 bytes of file header, then the 4-byte header size and the
  // 4-byte width. A height of -2^31 has no positive counterpart in 32 bits, so it cannot simply be
  // negated to get the row count.
  huge_top_down.replace(22, 4, std::string("\x00\x00\x00\x80", 4)); /* height -2^31 */
  struct Case {
    const char* name;
    std::string file;
    const char* says;
  } cases[] = {
      {"pixels cut short", b24.substr(0, b24.size() - 1), "cut short: 69 bytes where its header asks for 70"},
      {"top-down pixels cut short", top_down.substr(0, top_down.size() - 1),
       "cut short: 69 bytes where its header asks for 70"},
      {"an OS/2 header and no pixels", os2_header_only(), "cut short: 26 bytes where its header asks for"},
      {"30 bytes of a 40-byte header", b24.substr(0, 30), "cut short: 30 bytes where its header asks for 54"},
      {"a top-down height of -2^31", huge_top_down, "is larger than 4096 pixels a side"},
      {"no bitmap", "GIF89a not a bitmap at all", "not a bitmap the bench reads"},
  };
  for (const Case& c : cases) {
    auto size = bitmap_size(bytes(c.file));
    ASSERT_FALSE(size) << c.name;
    EXPECT_NE(size.why().find(c.says), std::string::npos) << c.name << ": " << size.why();
    // Decoding must refuse for the same reason as reading the size, so a caller hears one story
    // whichever it asks first.
    auto image = decode_bitmap(bytes(c.file));
    ASSERT_FALSE(image) << c.name;
    EXPECT_NE(image.why().find(c.says), std::string::npos) << c.name << ": " << image.why();
  }
}
