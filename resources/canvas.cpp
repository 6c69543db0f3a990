/*
** The fixed palette, the primitives and the DIB output of the art canvas.
** Integer and double arithmetic only, so every machine draws the same bytes.
*/
#include "resources/canvas.h"

#include <algorithm>
#include <cstdlib>

namespace art {

namespace {

// The four ramps fill indices 16 to 255 without gaps: 16 + 128 = 144, + 48 = 192, + 48 = 240, + 16
// = 256. Resizing one means moving the bases after it.
constexpr int kGreyBase = 16, kGreySteps = 128;
constexpr int kAmberBase = 144, kAmberSteps = 48;
constexpr int kGreenBase = 192, kGreenSteps = 48;
constexpr int kSteelBase = 240, kSteelSteps = 16;

// Step i of n from a to b, both ends exact; n must be at least 2. The division truncates: grey
// step 64 is 14 + 236 * 64 / 127 = 132.
uint8_t lerp8(int a, int b, int i, int n) { return static_cast<uint8_t>(a + (b - a) * i / (n - 1)); }

dib::Rgb lerp3(dib::Rgb a, dib::Rgb b, int i, int n) {
  return {lerp8(a.r, b.r, i, n), lerp8(a.g, b.g, i, n), lerp8(a.b, b.b, i, n)};
}

std::array<dib::Rgb, 256> build_palette() {
  std::array<dib::Rgb, 256> p{};
  p[kClear] = {0, 0, 0};
  p[kDark] = {8, 8, 8};
  p[kLampCyan] = {9, 248, 253};
  p[kLabelCyan] = {9, 247, 253};
  p[kPlateCyan] = {9, 247, 252};
  p[kBlue] = {0, 3, 232};
  p[kLightBlue] = {154, 206, 255};
  p[kWhite] = {254, 254, 254};
  p[kPureWhite] = {255, 255, 255};
  /* 9-15 unused: kept a dull grey so a stray index never reads as a meaningful colour. */
  for (int i = 9; i < kGreyBase; ++i) p[static_cast<size_t>(i)] = {96, 96, 96};
  /* Greys start above near-black and stop below white so they never alias the inks above. */
  for (int i = 0; i < kGreySteps; ++i) {
    uint8_t v = lerp8(14, 250, i, kGreySteps);
    p[static_cast<size_t>(kGreyBase + i)] = {v, v, v};
  }
  /* Amber: unlit brown through the lit lamp to its hot centre, in two legs. */
  for (int i = 0; i < kAmberSteps; ++i) {
    // Each leg has 24 steps, and the second restarts its count at i - half.
    int half = kAmberSteps / 2;
    p[static_cast<size_t>(kAmberBase + i)] = i < half
                                                 ? lerp3({52, 24, 4}, {255, 150, 16}, i, half)
                                                 : lerp3({255, 160, 24}, {255, 238, 170}, i - half, half);
  }
  for (int i = 0; i < kGreenSteps; ++i)
    p[static_cast<size_t>(kGreenBase + i)] = lerp3({58, 68, 60}, {226, 236, 218}, i, kGreenSteps);
  for (int i = 0; i < kSteelSteps; ++i)
    p[static_cast<size_t>(kSteelBase + i)] = lerp3({30, 36, 48}, {170, 186, 210}, i, kSteelSteps);
  return p;
}

// Rounds to the nearest step, then clamps, so a level outside 0 to 1 stays in its own ramp instead
// of reaching a neighbour's colours. grey(0.46) gives 58.92, cut to step 58, index 74.
uint8_t ramp(int base, int steps, double level) {
  int i = static_cast<int>(level * (steps - 1) + 0.5);
  return static_cast<uint8_t>(base + std::clamp(i, 0, steps - 1));
}

}  // namespace

uint8_t grey(double level) { return ramp(kGreyBase, kGreySteps, level); }
uint8_t amber(double level) { return ramp(kAmberBase, kAmberSteps, level); }
uint8_t lens_green(double level) { return ramp(kGreenBase, kGreenSteps, level); }

const std::array<dib::Rgb, 256>& palette() {
  static const std::array<dib::Rgb, 256> p = build_palette();
  return p;
}

Canvas::Canvas(int w, int h, uint8_t ink)
    : width(w), height(h), px(static_cast<size_t>(w) * static_cast<size_t>(h), ink) {}

// After clipping, a rectangle wholly outside the canvas, or one with reversed corners, leaves an
// empty range and draws nothing.
void Canvas::fill(int x0, int y0, int x1, int y1, uint8_t ink) {
  x0 = std::max(x0, 0), y0 = std::max(y0, 0);
  x1 = std::min(x1, width - 1), y1 = std::min(y1, height - 1);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) set(x, y, ink);
}

void Canvas::frame(int x0, int y0, int x1, int y1, uint8_t ink, int thickness) {
  for (int t = 0; t < thickness; ++t) {
    fill(x0 + t, y0 + t, x1 - t, y0 + t, ink);
    fill(x0 + t, y1 - t, x1 - t, y1 - t, ink);
    fill(x0 + t, y0 + t, x0 + t, y1 - t, ink);
    fill(x1 - t, y0 + t, x1 - t, y1 - t, ink);
  }
}

// The dark edges start one pixel in, so the top right and bottom left corners of each ring stay
// light and only the bottom right turns dark.
void Canvas::bevel(int x0, int y0, int x1, int y1, uint8_t light, uint8_t dark, int thickness) {
  for (int t = 0; t < thickness; ++t) {
    fill(x0 + t, y0 + t, x1 - t, y0 + t, light);
    fill(x0 + t, y0 + t, x0 + t, y1 - t, light);
    fill(x0 + t + 1, y1 - t, x1 - t, y1 - t, dark);
    fill(x1 - t, y0 + t + 1, x1 - t, y1 - t, dark);
  }
}

// Bresenham's line in integers, both ends included, for any direction; dy is kept negative so one
// error term serves both axes. From (0, 0) to (3, 1) it sets (0, 0), (1, 0), (2, 1) and (3, 1).
void Canvas::line(int x0, int y0, int x1, int y1, uint8_t ink) {
  int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
  int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    set(x0, y0, ink);
    if (x0 == x1 && y0 == y1) break;
    // Taken once before both tests, so a diagonal step judges x and y by the same error.
    int e2 = 2 * err;
    if (e2 >= dy) err += dy, x0 += sx;
    if (e2 <= dx) err += dx, y0 += sy;
  }
}

// encode flips the top-down rows and returns an empty vector when a side is zero or above 4096.
std::vector<uint8_t> Canvas::to_dib() const { return dib::encode(width, height, palette(), px); }

// Hashes position and seed in unsigned arithmetic, where overflow wraps by definition, so equal
// arguments always give the same value.
double grain(int x, int y, uint32_t seed) {
  uint32_t h =
      static_cast<uint32_t>(x) * 0x9E3779B1u ^ static_cast<uint32_t>(y) * 0x85EBCA77u ^ seed * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  // The top 24 bits over 2^24 are exact in a double and reach at most 16777215 / 16777216, never
  // 1.
  return static_cast<double>(h >> 8) / 16777216.0;
}

}  // namespace art
