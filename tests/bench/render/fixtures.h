/*
** Hand-made fixtures for the renderer tests: DIBs drawn from character art and
** frames of single elements.
*/
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/base/image.h"
#include "bench/core/frame.h"

namespace fixtures {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

/* An 8-bit DIB, bottom-up rows padded to 4 bytes, from top-down pixels. */
inline std::vector<uint8_t> make_dib(int width, int height, const std::vector<Rgb>& pixels) {
  // Palette entries stand in the order their colours first appear: pixels red, blue, red give the
  // palette red, blue and the indices 0, 1, 0.
  std::vector<Rgb> palette;
  std::vector<uint8_t> index(pixels.size());
  for (size_t i = 0; i < pixels.size(); ++i) {
    size_t k = 0;
    while (k < palette.size() && !(palette[k] == pixels[i])) ++k;
    // The search stops at the palette's size when the colour is new, so after the push k is the
    // index of the entry just added.
    if (k == palette.size()) palette.push_back(pixels[i]);
    // An index has to fit one byte: k = 255, the 256th colour, is the last one accepted.
    if (k > 255) throw std::runtime_error("fixture has more than 256 colours");
    index[i] = static_cast<uint8_t>(k);
  }
  // Rounds up to a multiple of 4: a width of 5 takes 8 bytes a row, a width of 4 stays 4.
  size_t stride = (static_cast<size_t>(width) + 3) & ~size_t(3);
  // A 40-byte header, room for 256 palette entries of 4 bytes, then the rows. The fill with zeros
  // covers the header fields and padding that are not set below.
  std::vector<uint8_t> out(40 + 1024 + stride * height, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put32(0, 40);
  put32(4, static_cast<uint32_t>(width));
  put32(8, static_cast<uint32_t>(height));
  out[12] = 1;
  out[14] = 8;
  put32(32, static_cast<uint32_t>(palette.size()));
  for (size_t k = 0; k < palette.size(); ++k) {
    // An entry is stored blue, green, red; its fourth byte stays 0.
    out[40 + 4 * k + 0] = palette[k].b;
    out[40 + 4 * k + 1] = palette[k].g;
    out[40 + 4 * k + 2] = palette[k].r;
  }
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      out[40 + 1024 + stride * (height - 1 - y) + x] = index[static_cast<size_t>(y) * width + x];
  return out;
}

/* Character art: one string per row, each character looked up in `colours`. */
inline std::vector<uint8_t> art(const std::vector<std::string>& rows, const std::map<char, Rgb>& colours) {
  // The width comes from the first row, so there must be at least one row and all must be equally
  // long. A character without a colour makes `at` throw.
  std::vector<Rgb> pixels;
  for (const auto& row : rows)
    for (char c : row) pixels.push_back(colours.at(c));
  return make_dib(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), pixels);
}

inline std::vector<uint8_t> solid(int width, int height, Rgb colour) {
  return make_dib(width, height, std::vector<Rgb>(static_cast<size_t>(width) * height, colour));
}

inline bench::FrameElement image_at(uint32_t bitmap, int x, int y, bool hidden = false) {
  bench::FrameElement e;
  e.kind = bench::ElementKind::static_image;
  e.bitmap = bitmap;
  e.x = x;
  e.y = y;
  e.hidden = hidden;
  return e;
}

inline bench::FrameElement text_at(std::string text, int x, int y, uint32_t colour, int weight,
                                   std::string font = "Arial") {
  bench::FrameElement e;
  e.kind = bench::ElementKind::string;
  e.text = std::move(text);
  e.x = x;
  e.y = y;
  e.colour = colour;
  e.weight = weight;
  e.font = std::move(font);
  // The box ends at column 420 wherever the text starts: x = 100 gives a width of 320.
  e.box_w = 420 - x;
  e.box_h = 26;
  return e;
}

struct Pixel {
  uint8_t r = 0, g = 0, b = 0, a = 0;
  bool operator==(const Pixel&) const = default;
};

// Coordinates are not checked; the caller keeps them inside the picture.
inline Pixel at(const bench::Rgba8Image& img, int x, int y) {
  const uint8_t* p = img.rgba.data() + (static_cast<size_t>(y) * img.width + x) * 4;
  return Pixel{p[0], p[1], p[2], p[3]};
}

}  // namespace fixtures
