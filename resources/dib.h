/*
** The bitmap format the module carries: a device-independent bitmap with a
** 40-byte BITMAPINFOHEADER, 8 bits per pixel, uncompressed, a 256-entry colour
** table, rows bottom-up and padded to 4 bytes. Decoding for the bench and tests.
*/
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace dib {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

struct Decoded {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels; /* top-down rows, width × height */
  Rgb at(int x, int y) const {
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
};

inline uint32_t read_u32(std::span<const uint8_t> b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
inline uint16_t read_u16(std::span<const uint8_t> b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

constexpr size_t kInfoHeaderSize = 40;
constexpr size_t kPaletteSize = 256 * 4;

inline size_t row_stride(int width) { return (static_cast<size_t>(width) + 3) & ~size_t(3); }

/* Returns false, with a reason, for anything but the format above. */
inline bool decode(std::span<const uint8_t> bytes, Decoded& out, std::string* error = nullptr) {
  auto fail = [&](const char* why) {
    if (error) *error = why;
    return false;
  };
  if (bytes.size() < kInfoHeaderSize + kPaletteSize) return fail("shorter than header and colour table");
  if (read_u32(bytes, 0) != kInfoHeaderSize) return fail("header is not a 40-byte BITMAPINFOHEADER");
  int32_t w = static_cast<int32_t>(read_u32(bytes, 4));
  int32_t h = static_cast<int32_t>(read_u32(bytes, 8));
  if (w <= 0 || h <= 0 || w > 4096 || h > 4096)
    return fail("width or height out of range (bottom-up rows expected)");
  if (read_u16(bytes, 12) != 1 || read_u16(bytes, 14) != 8) return fail("not one plane of 8 bits per pixel");
  if (read_u32(bytes, 16) != 0) return fail("compressed");
  size_t stride = row_stride(w);
  size_t need = kInfoHeaderSize + kPaletteSize + stride * static_cast<size_t>(h);
  if (bytes.size() < need) return fail("pixel data cut short");
  out.width = w;
  out.height = h;
  out.pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
  const uint8_t* palette = bytes.data() + kInfoHeaderSize; /* B, G, R, 0 */
  const uint8_t* rows = palette + kPaletteSize;
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = rows + stride * static_cast<size_t>(h - 1 - y);
    for (int x = 0; x < w; ++x) {
      const uint8_t* c = palette + 4 * row[x];
      out.pixels[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
          Rgb{c[2], c[1], c[0]};
    }
  }
  return true;
}

inline void put_u32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void put_u16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

/* A .bmp file of a DIB: the 14-byte BITMAPFILEHEADER ("BM", file size, two reserved
   words, offset of the pixels behind the header and the 256-entry colour table),
   then the DIB itself. windres takes the file header off again. */
inline std::vector<uint8_t> bmp_file(std::span<const uint8_t> dib) {
  uint32_t header_size = dib.size() >= 4 ? read_u32(dib, 0) : static_cast<uint32_t>(kInfoHeaderSize);
  std::vector<uint8_t> file{'B', 'M'};
  put_u32(file, static_cast<uint32_t>(14 + dib.size()));
  put_u32(file, 0);
  put_u32(file, static_cast<uint32_t>(14 + header_size + kPaletteSize));
  file.insert(file.end(), dib.begin(), dib.end());
  return file;
}

/* The inverse of decode: top-down colour indices into the format above. The
   resolution fields stay 0; the host ignores them. Empty on a size mismatch. */
inline std::vector<uint8_t> encode(int width, int height, std::span<const Rgb, 256> palette,
                                   std::span<const uint8_t> indices) {
  if (width <= 0 || height <= 0 || width > 4096 || height > 4096 ||
      indices.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
    return {};
  size_t stride = row_stride(width);
  std::vector<uint8_t> b;
  b.reserve(kInfoHeaderSize + kPaletteSize + stride * static_cast<size_t>(height));
  put_u32(b, kInfoHeaderSize);
  put_u32(b, static_cast<uint32_t>(width));
  put_u32(b, static_cast<uint32_t>(height)); /* positive: bottom-up */
  put_u16(b, 1);
  put_u16(b, 8);
  put_u32(b, 0); /* BI_RGB */
  put_u32(b, static_cast<uint32_t>(stride * static_cast<size_t>(height)));
  put_u32(b, 0);
  put_u32(b, 0);
  put_u32(b, 256);
  put_u32(b, 256);
  for (const Rgb& c : palette) {
    b.push_back(c.b);
    b.push_back(c.g);
    b.push_back(c.r);
    b.push_back(0);
  }
  for (int y = height - 1; y >= 0; --y) {
    const uint8_t* row = indices.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
    b.insert(b.end(), row, row + width);
    b.insert(b.end(), stride - static_cast<size_t>(width), uint8_t{0});
  }
  return b;
}

}  // namespace dib
