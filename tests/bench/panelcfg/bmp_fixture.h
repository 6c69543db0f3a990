/*
** Bitmaps written by the tests: 24-bit and 8-bit BMP files of a few pixels,
** bottom-up as Windows writes them (or top-down, with a negative height).
*/
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fixtures {

// Held in the order red, green, blue; the writers below store the bytes the other way round, as
// the format wants.
struct Rgb {
  uint8_t r, g, b;
};

// Low byte first whatever the machine's own order: 0x01020304 is written as 04 03 02 01.
inline void put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i));
}
// Only the low 16 bits are kept, so a larger value is silently cut.
inline void put16(std::string& s, uint32_t v) {
  s += static_cast<char>(v);
  s += static_cast<char>(v >> 8);
}

inline std::string bmp_header(int w, int h, int bpp, uint32_t palette, size_t data) {
  std::string s = "BM";
  // Pixels start after both headers and the palette, at four bytes an entry: 54 without a palette,
  // 62 with two colours.
  const uint32_t offset = 14 + 40 + palette * 4;
  put32(s, offset + static_cast<uint32_t>(data));
  put32(s, 0);
  put32(s, offset);
  put32(s, 40);
  put32(s, static_cast<uint32_t>(w));
  // A negative height wraps to its two's complement, so -2 is written as FE FF FF FF, which marks
  // the rows as top-down.
  put32(s, static_cast<uint32_t>(h));
  put16(s, 1);
  put16(s, static_cast<uint32_t>(bpp));
  put32(s, 0);
  put32(s, static_cast<uint32_t>(data));
  put32(s, 2835);
  put32(s, 2835);
  put32(s, palette);
  put32(s, 0);
  return s;
}

/* pixels row by row from the top */
inline std::string bmp24(int w, int h, const std::vector<Rgb>& pixels, bool top_down = false) {
  // Rounds the row up to a multiple of four bytes: 2 pixels take 6 bytes and get 2 of padding.
  const int stride = (w * 3 + 3) & ~3;
  std::string data;
  for (int row = 0; row < h; ++row) {
    // Callers list pixels from the top, so a bottom-up file starts with row h - 1.
    const int y = top_down ? row : h - 1 - row;
    for (int x = 0; x < w; ++x) {
      const Rgb& p = pixels[static_cast<size_t>(y * w + x)];
      data += static_cast<char>(p.b);
      data += static_cast<char>(p.g);
      data += static_cast<char>(p.r);
    }
    data.append(static_cast<size_t>(stride - w * 3), '\0');
  }
  return bmp_header(w, top_down ? -h : h, 24, 0, data.size()) + data;
}

inline std::string bmp8(int w, int h, const std::vector<Rgb>& palette, const std::vector<uint8_t>& indices) {
  const int stride = (w + 3) & ~3;
  std::string data;
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) data += static_cast<char>(indices[static_cast<size_t>(y * w + x)]);
    data.append(static_cast<size_t>(stride - w), '\0');
  }
  std::string pal;
  for (const Rgb& c : palette) {
    pal += static_cast<char>(c.b);
    pal += static_cast<char>(c.g);
    pal += static_cast<char>(c.r);
    // The fourth byte of the entry, which the palette * 4 in bmp_header counts on.
    pal += '\0';
  }
  // The palette's real length goes into the header, so tests can write one shorter than the
  // indexes reach.
  return bmp_header(w, h, 8, static_cast<uint32_t>(palette.size()), data.size()) + pal + data;
}

}  // namespace fixtures
