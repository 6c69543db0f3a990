/*
** The small bitmaps (annunciators, DME labels and units, pointer, power cover,
** switch) and the table of identifiers that make_dib answers for.
*/
#include "resources/bitmap_set.h"

#include <algorithm>
#include <cmath>

#include "resources/art_parts.h"

namespace art {

// Only lit cells are written, so whatever lies behind the letters stays. Canvas::set drops pixels
// outside the canvas, so a mask may overhang an edge.
void draw_mask(Canvas& c, const TextMask& m, int x, int y, uint8_t ink) {
  for (int yy = 0; yy < m.height; ++yy)
    for (int xx = 0; xx < m.width; ++xx)
      if (m.lit(xx, yy)) c.set(x + xx, y + yy, ink);
}

// The corners are inclusive, hence the + 1: columns 0 to 67 ask for a mask 68 wide.
void text_in(Canvas& c, std::string_view text, int x0, int y0, int x1, int y1, uint8_t ink) {
  draw_mask(c, render_text_fit(text, x1 - x0 + 1, y1 - y0 + 1), x0, y0, ink);
}

// A mask of width n placed at x has its middle at x + (n - 1) / 2, so that half is taken off
// before rounding. A 23-wide mask around cx = 42 starts at 42 - 11 = 31 and covers 31 to 53.
// Adding 0.5 and flooring rounds to the nearest pixel, for negative positions too.
TextMask text_centred(Canvas& c, std::string_view text, double cx, double cy, int scale, uint8_t ink) {
  TextMask m = render_text(text, scale);
  draw_mask(c, m, static_cast<int>(std::floor(cx - (m.width - 1) / 2.0 + 0.5)),
            static_cast<int>(std::floor(cy - (m.height - 1) / 2.0 + 0.5)), ink);
  return m;
}

// Angle of (dx, dy) as a fraction of a turn, from +x towards +y, which is clockwise on a top-down
// canvas. (0, -1) gives t = 0, then a quarter turn because ay > ax, then 1 - 0.25 = 0.75 because
// dy < 0.
double turn_of(double dx, double dy) {
  double ax = std::fabs(dx), ay = std::fabs(dy);
  // Without this the zero vector would divide 0 by 0 below.
  if (ax == 0 && ay == 0) return 0;
  /* atan on [0, 1] by a minimax polynomial, good to about 1e-5 turn. */
  double t = std::min(ax, ay) / std::max(ax, ay), t2 = t * t;
  double a = t * (0.9998660 + t2 * (-0.3302995 + t2 * (0.1801410 + t2 * (-0.0851330 + t2 * 0.0208351))));
  // These unfold the first-octant angle to the quadrant, the half turn and the full turn. Each
  // works on the result of the one before, so their order matters.
  if (ay > ax) a = 1.5707963267948966 - a;
  if (dx < 0) a = 3.141592653589793 - a;
  if (dy < 0) a = 2 * 3.141592653589793 - a;
  return a / (2 * 3.141592653589793);
}

namespace {

Canvas annunciator(std::string_view radio, bool first, bool second) {
  Canvas c(68, 25, kDark);
  if (first) text_in(c, std::string(radio) + "1 ACT", 0, 0, 67, 10, kLampCyan);
  if (second) text_in(c, std::string(radio) + "2 ACT", 0, 14, 67, 24, kLampCyan);
  return c;
}

/* Small lettered images drawn over the DME strip: full height, centred across. */
Canvas small_label(int w, int h, std::string_view text, bool fill_width) {
  Canvas c(w, h, kClear);
  // Without fill_width the text asks for 7 pixels a letter less one, capped at w: "KT" asks for 13
  // of 19 columns.
  TextMask m = fill_width ? render_text_fit(text, w, h)
                          : render_text_fit(text, std::min(w, 7 * static_cast<int>(text.size()) - 1), h);
  draw_mask(c, m, (w - m.width) / 2, 0, kLabelCyan);
  return c;
}

Canvas pointer() {
  Canvas c(9, 7, kClear);
  static constexpr int kHalfWidth[7] = {0, 0, 1, 2, 3, 4, 4};
  for (int y = 0; y < 7; ++y) c.fill(4 - kHalfWidth[y], y, 4 + kHalfWidth[y], y, kPureWhite);
  return c;
}

/* The slide switch: a bezelled lens block sitting at one end of its recess. */
Canvas power_switch(bool on) {
  Canvas c(36, 29, kClear);
  // The block is 18 columns wide in both states: 15 to 32 when on, 2 to 19 when off.
  int x0 = on ? 15 : 2, x1 = x0 + 17, y0 = 3, y1 = 24;
  c.fill(x0, y0, x1, y1, grey(0.46));
  c.bevel(x0, y0, x1, y1, grey(0.80), grey(0.22), 2);
  c.frame(x0 + 2, y0 + 2, x1 - 2, y1 - 2, grey(0.12));
  int lx0 = x0 + 3, lx1 = x1 - 3, ly0 = y0 + 3, ly1 = y1 - 3;
  double cx = (lx0 + lx1) / 2.0, cy = (ly0 + ly1) / 2.0;
  // The extra 0.5 measures to the outer pixel edges, so nx and ny stay inside -1 to 1 at pixel
  // centres.
  double rx = (lx1 - lx0) / 2.0 + 0.5, ry = (ly1 - ly0) / 2.0 + 0.5;
  c.shade(lx0, ly0, lx1, ly1, [&](int x, int y) {
    double nx = (x - cx) / rx, ny = (y - cy) / ry;
    double d = std::sqrt(nx * nx + ny * ny);
    /* A short diagonal glint near the top left, and the lens corners rounded off into the frame. */
    bool glint = nx + ny > -1.25 && nx + ny < -0.95 && nx < -0.25 && ny < -0.40;
    bool corner = (x == lx0 || x == lx1) && (y == ly0 || y == ly1);
    if (corner) return static_cast<int>(grey(0.12));
    if (on) {
      // Brightness falls from 1.0 at the centre to no less than 0.45, reached at d = 1.3; grain
      // then takes off under 0.04.
      double level = 1.0 - 0.55 * std::min(1.0, d / 1.3);
      if (glint) level = 1.0;
      return static_cast<int>(amber(level - 0.04 * grain(x, y, 7)));
    }
    double level = 0.62 - 0.22 * ny - 0.12 * d;
    if (glint) level = 0.98;
    return static_cast<int>(lens_green(level));
  });
  return c;
}

struct Entry {
  uint32_t id;
  Canvas (*draw)();
};

// Order is free here because bitmap_ids sorts its copy, but identifiers must be unique: make_dib
// stops at the first match.
const Entry kEntries[] = {
    {0x1100, [] { return annunciator("COM", false, false); }},
    {0x1101, [] { return annunciator("COM", true, false); }},
    {0x1102, [] { return annunciator("COM", false, true); }},
    {0x1103, [] { return annunciator("COM", true, true); }},
    {0x1200, [] { return annunciator("NAV", false, false); }},
    {0x1201, [] { return annunciator("NAV", true, false); }},
    {0x1202, [] { return annunciator("NAV", false, true); }},
    {0x1203, [] { return annunciator("NAV", true, true); }},
    {0x1300, [] { return small_label(28, 11, "DME", true); }},
    {0x1301, [] { return small_label(28, 11, "SPD", false); }},
    {0x1400, pointer},
    {0x1800, [] { return Canvas(305, 239, kDark); }},
    {0x1801, [] { return Canvas(305, 239, kClear); }},
    {0x2000, [] { return small_label(19, 11, "NM", true); }},
    {0x2001, [] { return small_label(19, 11, "KT", false); }},
    {0x2200, [] { return power_switch(false); }},
    {0x2201, [] { return power_switch(true); }},
    {0x2400, draw_faceplate},
};

}  // namespace

const std::vector<uint32_t>& bitmap_ids() {
  static const std::vector<uint32_t> ids = [] {
    std::vector<uint32_t> v;
    for (const Entry& e : kEntries) v.push_back(e.id);
    std::sort(v.begin(), v.end());
    return v;
  }();
  return ids;
}

// Nothing is cached: each call draws the bitmap afresh and encodes it.
std::vector<uint8_t> make_dib(uint32_t id) {
  for (const Entry& e : kEntries)
    if (e.id == id) return e.draw().to_dib();
  return {};
}

}  // namespace art
