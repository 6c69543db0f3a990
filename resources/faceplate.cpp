/*
** The faceplate, 0x2400: the panel, the display window with its boxes, scales
** and captions, the knob and button column, the bottom buttons and the switch
** recess. The gauge draws its texts and small images over the places laid out here.
*/
#include <cmath>

#include "resources/art_parts.h"

namespace art {

namespace {

constexpr int kW = 418, kH = 366;

/* Cosine between a surface tilt (dx, dy) and the light, which comes from the top left. */
double lit(double dx, double dy) {
  double r = std::sqrt(dx * dx + dy * dy);
  return r == 0 ? 0 : (-dx - dy) / (r * 1.4142135623730951);
}

void panel(Canvas& c) {
  int x0 = 5, y0 = 3, x1 = kW - 3, y1 = kH - 5;
  c.shade(x0, y0, x1, y1, [&](int x, int y) {
    /* Rounded corners, radius 5: the corner pixels stay undrawn. */
    int cx = x < x0 + 5 ? x0 + 5 : x > x1 - 5 ? x1 - 5 : x;
    int cy = y < y0 + 5 ? y0 + 5 : y > y1 - 5 ? y1 - 5 : y;
    int dx = x - cx, dy = y - cy;
    if (dx * dx + dy * dy > 25) return Canvas::kKeep;
    double level = 0.25 - 0.05 * (y - y0) / (y1 - y0) + 0.018 * (grain(x, y, 1) - 0.5);
    double edge = std::min(std::min(x - x0, y - y0), std::min(x1 - x, y1 - y));
    if (edge < 2) level = (x - x0 < 2 || y - y0 < 2) && x1 - x >= 2 && y1 - y >= 2 ? 0.45 : 0.08;
    return static_cast<int>(grey(level));
  });
}

void screw(Canvas& c, int cx, int cy) {
  c.shade(cx - 4, cy - 4, cx + 4, cy + 4, [&](int x, int y) {
    double dx = x - cx, dy = y - cy, r2 = dx * dx + dy * dy;
    if (r2 > 13.0) return Canvas::kKeep;
    /* Cross-head slot at 45 degrees. */
    if (std::fabs(dx - dy) < 0.6 && r2 < 9.5) return static_cast<int>(grey(0.10));
    if (std::fabs(dx + dy) < 0.6 && r2 < 9.5) return static_cast<int>(grey(0.12));
    return static_cast<int>(grey(0.46 + 0.22 * lit(dx, dy) * std::sqrt(r2) / 3.6));
  });
}

void rail(Canvas& c) {
  /* A rounded bar: lit on its left flank, the highlight one column in. */
  static constexpr double kColumn[8] = {0.66, 0.88, 0.82, 0.76, 0.70, 0.64, 0.57, 0.48};
  for (int x = 76; x <= 83; ++x)
    for (int y = 30; y <= 274; ++y) {
      double level = kColumn[x - 76];
      if (y == 30) level += 0.08;
      c.set(x, y, grey(level));
    }
}

void knob(Canvas& c, double cx, double cy, std::string_view label) {
  int bx0 = static_cast<int>(cx) - 28, by0 = static_cast<int>(cy) - 28;
  c.shade(bx0, by0, bx0 + 60, by0 + 60, [&](int x, int y) {
    double dx = x - cx, dy = y - cy, r = std::sqrt(dx * dx + dy * dy);
    double l = lit(dx, dy);
    if (r > 27.2) {
      /* Cast shadow on the panel, down and to the right. */
      double sx = dx - 1.5, sy = dy - 2.0;
      return sx * sx + sy * sy <= 27.4 * 27.4 ? static_cast<int>(grey(0.13)) : Canvas::kKeep;
    }
    if (r > 25.2) return static_cast<int>(grey(0.07 - 0.03 * l)); /* the darker disc beneath */
    if (r > 22.6) return static_cast<int>(grey(0.68 + 0.24 * l - 0.10 * (r > 24.6))); /* light ring */
    if (r > 14.6) {
      /* Knurled grip: 32 ridges, each lit on the side that faces the light. */
      double phase = turn_of(dx, dy) * 32.0;
      phase -= std::floor(phase);
      double ridge = phase < 0.34 ? 0.16 + 0.08 * l : phase < 0.5 ? 0.06 : -0.07;
      double rim = r > 21.6 ? -0.07 : r < 15.6 ? -0.10 : 0.0;
      return static_cast<int>(grey(0.22 + 0.10 * l + ridge + rim));
    }
    if (r > 13.6) return static_cast<int>(grey(0.40 + 0.22 * l)); /* cap rim */
    /* Soft sheen on the upper left of the cap, kept off the lettering. */
    double sx = dx + 5.5, sy = dy + 7.5;
    double sheen = sx * sx * 0.5 + sy * sy * 2.2 < 14.0 ? 0.06 : 0.0;
    return static_cast<int>(grey(0.17 + 0.06 * (-dx - dy) / 19.0 + sheen));
  });
  text_centred(c, label, cx, cy, 1, kWhite);
}

/* A white double-headed vertical arrow centred on the face. */
void swap_arrow(Canvas& c, int x0, int y0, int x1, int y1) {
  int left = (x0 + x1) / 2, right = (x0 + x1 + 1) / 2;
  int top = y0 + 5, bottom = y1 - 5;
  for (int i = 0; i < 4; ++i) {
    c.fill(left - i, top + i, right + i, top + i, kWhite);
    c.fill(left - i, bottom - i, right + i, bottom - i, kWhite);
  }
  c.fill(left, top + 4, right, bottom - 4, kWhite);
}

/* One-pixel cast shadow below and right of a raised rectangle (its outline included). */
void drop_shadow(Canvas& c, int x0, int y0, int x1, int y1) {
  c.fill(x0 + 1, y1 + 1, x1 + 1, y1 + 1, grey(0.12));
  c.fill(x1 + 1, y0 + 1, x1 + 1, y1 + 1, grey(0.12));
}

void stby_button(Canvas& c, int x0, int y0, int x1, int y1, uint32_t seed) {
  drop_shadow(c, x0 - 1, y0 - 1, x1 + 1, y1 + 1);
  c.frame(x0 - 1, y0 - 1, x1 + 1, y1 + 1, grey(0.03));
  c.shade(x0, y0, x1, y1, [&](int x, int y) {
    double g = grain(x, y, seed);
    if (g < 0.085) return static_cast<int>(amber(0.22 + 2.4 * g));
    return static_cast<int>(grey(0.16 + 0.04 * (y1 - y) / (y1 - y0) + 0.02 * grain(x, y, seed + 1)));
  });
  c.bevel(x0, y0, x1, y1, grey(0.48), grey(0.05), 2);
  swap_arrow(c, x0, y0, x1, y1);
}

void stby_caption(Canvas& c, int x0, int y0) { text_in(c, "STBY", x0, y0, x0 + 15, y0 + 5, kWhite); }

/* Light grey push button; lettering, if any, in white over a dark drop shadow. */
void push_button(Canvas& c, int x0, int y0, int x1, int y1) {
  drop_shadow(c, x0 - 1, y0 - 1, x1 + 1, y1 + 1);
  c.frame(x0 - 1, y0 - 1, x1 + 1, y1 + 1, grey(0.04));
  c.shade(x0, y0, x1, y1,
          [&](int, int y) { return static_cast<int>(grey(0.58 - 0.10 * (y - y0) / (y1 - y0))); });
  c.bevel(x0, y0, x1, y1, grey(0.86), grey(0.30), 2);
}

void button_letters(Canvas& c, std::string_view text, int x0, int y0, int x1, int y1) {
  TextMask m = render_text_fit(text, x1 - x0 + 1, y1 - y0 + 1);
  draw_mask(c, m, x0 + 1, y0 + 1, grey(0.22));
  draw_mask(c, m, x0, y0, kWhite);
}

void loops_pictogram(Canvas& c, double cx, double cy) {
  for (double ox : {-3.5, 3.5})
    c.shade(static_cast<int>(cx + ox) - 7, static_cast<int>(cy) - 7, static_cast<int>(cx + ox) + 7,
            static_cast<int>(cy) + 7, [&](int x, int y) {
              double dx = x - (cx + ox), dy = y - cy, r2 = dx * dx + dy * dy;
              return r2 >= 16.0 && r2 <= 30.0 ? static_cast<int>(kWhite) : Canvas::kKeep;
            });
}

void bezel(Canvas& c) {
  int x0 = 85, y0 = 26, x1 = 403, y1 = 280;
  c.fill(x0, y0, x1, y1, grey(0.36));
  c.bevel(x0, y0, x1, y1, grey(0.62), grey(0.10), 2);
  /* The inner lip falls away into the glass: dark on top and left. */
  c.bevel(89, 30, 399, 276, grey(0.12), grey(0.54), 2);
  c.fill(91, 32, 397, 274, kDark);
}

/* A radio box: light blue outline, a blue inner line, the blue field and the cyan STBY band. */
void radio_box(Canvas& c, int x0, int y0, int x1, int y1, int field_top, int band_top, bool inner_top) {
  c.frame(x0, y0, x1, y1, kLightBlue);
  c.fill(x1 - 1, y0 + 1, x1 - 1, y1 - 1, kBlue);
  if (inner_top) c.fill(x0 + 1, y0 + 1, x1 - 1, y0 + 1, kBlue);
  c.fill(x0 + 1, field_top, x1 - 2, band_top - 1, kBlue);
  c.fill(x0 + 1, band_top, x1 - 2, y1 - 1, kPlateCyan);
}

void cdi_scale(Canvas& c, int x0, int centre, const int (&dots)[7]) {
  c.frame(x0, 130, x0 + 104, 162, kBlue, 2);
  c.fill(centre, 132, centre, 160, kWhite);
  for (int d : dots) {
    int w = d == centre ? 2 : 1; /* the centre dot straddles the line symmetrically */
    int left = d == centre ? d - w : d - 1;
    int right = d == centre ? d + w : d + 2;
    c.fill(left, 143, right, 146, kWhite);
  }
}

void aircraft(Canvas& c) {
  /* 20 × 20 at (232, 141), nose up: fuselage, swept wings, tailplane. */
  c.fill(241, 142, 242, 160, kWhite);
  c.fill(241, 141, 242, 141, kWhite);
  c.fill(232, 149, 251, 150, kWhite);
  c.fill(234, 148, 249, 148, kWhite);
  c.fill(237, 147, 246, 147, kWhite);
  c.fill(237, 158, 246, 159, kWhite);
  c.fill(239, 157, 244, 157, kWhite);
}

void display(Canvas& c) {
  bezel(c);
  radio_box(c, 94, 35, 203, 124, 37, 97, true);
  text_in(c, "ACT COM1", 99, 41, 161, 50, kPlateCyan);
  text_in(c, "STBY", 168, 99, 199, 108, kBlue);
  radio_box(c, 285, 35, 394, 124, 37, 97, true);
  text_in(c, "ACT COM2", 291, 41, 355, 50, kPlateCyan);
  text_in(c, "STBY", 359, 99, 390, 108, kBlue);

  c.frame(223, 99, 261, 115, kPlateCyan);
  c.fill(224, 100, 260, 114, kBlue);
  text_in(c, "HDG", 231, 103, 252, 111, kPlateCyan);

  cdi_scale(c, 96, 148, {100, 116, 132, 148, 163, 179, 195});
  text_in(c, "CDI 1", 129, 167, 167, 177, kPlateCyan);
  cdi_scale(c, 287, 339, {291, 307, 323, 339, 354, 370, 386});
  text_in(c, "CDI 2", 318, 167, 359, 177, kPlateCyan);
  aircraft(c);

  radio_box(c, 94, 182, 203, 270, 183, 243, false);
  text_in(c, "ACT NAV1", 99, 187, 158, 196, kPlateCyan);
  c.fill(96, 221, 200, 240, kDark);
  text_in(c, "STBY", 168, 245, 199, 254, kBlue);
  radio_box(c, 285, 181, 394, 270, 183, 243, true);
  text_in(c, "ACT NAV2", 291, 187, 352, 196, kPlateCyan);
  c.fill(287, 221, 391, 240, kDark);
  text_in(c, "STBY", 359, 245, 390, 254, kBlue);

  c.frame(207, 181, 281, 224, kPlateCyan);
  c.fill(208, 182, 280, 223, kBlue);
  c.fill(237, 183, 279, 201, kDark);
  c.fill(237, 204, 279, 221, kDark);
  text_in(c, "GS", 216, 187, 232, 197, kPlateCyan);
  text_in(c, "MIN", 212, 208, 232, 218, kPlateCyan);
}

void left_column(Canvas& c) {
  knob(c, 42, 37, "COM1");
  stby_caption(c, 22, 68);
  stby_caption(c, 52, 68);
  stby_button(c, 19, 81, 40, 110, 11);
  stby_button(c, 49, 81, 70, 110, 12);
  knob(c, 42, 151, "COM2");
  knob(c, 41, 210, "NAV1");
  stby_caption(c, 22, 241);
  stby_caption(c, 52, 241);
  stby_button(c, 19, 254, 40, 282, 13);
  stby_button(c, 49, 254, 70, 282, 14);
  knob(c, 41, 321, "NAV2");
  rail(c);
}

void bottom_row(Canvas& c) {
  push_button(c, 95, 291, 139, 313);
  button_letters(c, "DME1", 99, 298, 131, 308);
  push_button(c, 157, 291, 202, 313);
  button_letters(c, "KNT1", 163, 298, 194, 308);
  push_button(c, 229, 290, 257, 313);
  loops_pictogram(c, 243, 301.5);
  push_button(c, 287, 291, 332, 313);
  button_letters(c, "DME2", 292, 299, 326, 309);
  push_button(c, 350, 290, 395, 313);
  button_letters(c, "KNT2", 355, 298, 388, 308);

  /* Switch recess: the lens block of power_switch slides along it. */
  c.fill(339, 327, 375, 350, grey(0.06));
  c.bevel(339, 327, 375, 350, grey(0.02), grey(0.42), 1);
  /* The guide slot the lens block runs in. */
  c.fill(343, 338, 371, 339, grey(0.015));
  c.fill(343, 340, 371, 340, grey(0.14));
  text_in(c, "ON", 380, 329, 395, 337, kWhite);
  text_in(c, "OFF", 380, 345, 399, 353, kWhite);
}

}  // namespace

Canvas draw_faceplate() {
  Canvas c(kW, kH, kClear);
  panel(c);
  screw(c, 10, 8);
  screw(c, kW - 9, 8);
  screw(c, 10, kH - 10);
  screw(c, kW - 9, kH - 10);
  display(c);
  left_column(c);
  bottom_row(c);
  return c;
}

}  // namespace art
