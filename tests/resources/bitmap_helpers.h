/*
** Helpers for the bitmap tests: decoded bitmaps by identifier, the meaningful
** colours, and colour queries over inclusive rectangles.
*/
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "resources/bitmap_set.h"
#include "resources/dib.h"

namespace testing_art {

inline constexpr dib::Rgb kPureBlack{0, 0, 0};
inline constexpr dib::Rgb kNearBlack{8, 8, 8};
inline constexpr dib::Rgb kLampCyan{9, 248, 253};
inline constexpr dib::Rgb kLabelCyan{9, 247, 253};
inline constexpr dib::Rgb kPlateCyan{9, 247, 252};
inline constexpr dib::Rgb kBlue{0, 3, 232};
inline constexpr dib::Rgb kLightBlue{154, 206, 255};
inline constexpr dib::Rgb kWhite{254, 254, 254};
inline constexpr dib::Rgb kPureWhite{255, 255, 255};

struct Rect {
  int x0, y0, x1, y1; /* inclusive */
  bool operator==(const Rect&) const = default;
};

inline std::string str(Rect r) {
  return "x " + std::to_string(r.x0) + "-" + std::to_string(r.x1) + ", y " + std::to_string(r.y0) + "-" +
         std::to_string(r.y1);
}
inline std::string str(dib::Rgb c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

/* Decoded once per identifier; drawing the faceplate for every case would be slow under ASan. */
inline const dib::Decoded& image(uint32_t id) {
  static std::map<uint32_t, dib::Decoded> cache;
  auto it = cache.find(id);
  if (it == cache.end()) {
    dib::Decoded d;
    std::string why;
    EXPECT_TRUE(dib::decode(art::make_dib(id), d, &why)) << why;
    it = cache.emplace(id, std::move(d)).first;
  }
  return it->second;
}

/* The first pixel in r, top-down, that fails `ok`; empty when all pass. */
inline std::string first_failing(const dib::Decoded& img, Rect r, const std::function<bool(dib::Rgb)>& ok) {
  for (int y = r.y0; y <= r.y1; ++y)
    for (int x = r.x0; x <= r.x1; ++x)
      if (!ok(img.at(x, y)))
        return "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " + str(img.at(x, y));
  return {};
}

/* Bounding box of the pixels of colour c inside `within`; x0 > x1 when there are none. */
inline Rect bbox(const dib::Decoded& img, Rect within, dib::Rgb c) {
  Rect b{within.x1 + 1, within.y1 + 1, within.x0 - 1, within.y0 - 1};
  for (int y = within.y0; y <= within.y1; ++y)
    for (int x = within.x0; x <= within.x1; ++x)
      if (img.at(x, y) == c) {
        b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y);
        b.x1 = std::max(b.x1, x), b.y1 = std::max(b.y1, y);
      }
  return b;
}

}  // namespace testing_art
