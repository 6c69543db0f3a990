/*
** The drawing surface of the bitmap set: a grid of colour indices into one fixed
** 256-colour palette, with the few primitives the artwork needs.
*/
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "resources/dib.h"

namespace art {

/* Palette indices whose colours carry a meaning for the host or the texts drawn over the art. */
enum Ink : uint8_t {
  kClear = 0,     /* (0, 0, 0): not drawn */
  kDark = 1,      /* (8, 8, 8): the opaque dark of the display */
  kLampCyan = 2,  /* (9, 248, 253): annunciator letters */
  kLabelCyan = 3, /* (9, 247, 253): DME label and unit letters */
  kPlateCyan = 4, /* (9, 247, 252): faceplate captions, STBY bands, frames */
  kBlue = 5,      /* (0, 3, 232) */
  kLightBlue = 6, /* (154, 206, 255) */
  kWhite = 7,     /* (254, 254, 254) */
  kPureWhite = 8, /* (255, 255, 255) */
};

/* Ramps: 0 is the darkest step, 1 the lightest. */
uint8_t grey(double level);
uint8_t amber(double level);
uint8_t lens_green(double level);

const std::array<dib::Rgb, 256>& palette();

struct Canvas {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> px; /* top-down rows */

  Canvas(int w, int h, uint8_t fill = kClear);

  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  uint8_t at(int x, int y) const {
    return px[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
  void set(int x, int y, uint8_t ink) {
    if (inside(x, y)) px[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = ink;
  }

  /* Rectangles are inclusive pixel ranges. */
  void fill(int x0, int y0, int x1, int y1, uint8_t ink);
  void frame(int x0, int y0, int x1, int y1, uint8_t ink, int thickness = 1);
  /* Raised when light is on the top and left edges, sunken when swapped. */
  void bevel(int x0, int y0, int x1, int y1, uint8_t light, uint8_t dark, int thickness = 1);
  void line(int x0, int y0, int x1, int y1, uint8_t ink);

  /* Calls ink_at(x, y) for every pixel of the rectangle; a result of kKeep leaves it. */
  static constexpr int kKeep = -1;
  template <class F>
  void shade(int x0, int y0, int x1, int y1, F ink_at) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        int ink = ink_at(x, y);
        if (ink != kKeep) set(x, y, static_cast<uint8_t>(ink));
      }
  }

  std::vector<uint8_t> to_dib() const;
};

/* A stable per-pixel value in [0, 1) for textures: the same on every machine. */
double grain(int x, int y, uint32_t seed);

}  // namespace art
