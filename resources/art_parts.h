/*
** Shared pieces of the bitmap drawings: lettering onto the canvas, deterministic
** geometry helpers and the faceplate, which is big enough for a file of its own.
*/
#pragma once

#include <string_view>

#include "resources/canvas.h"
#include "resources/pixel_font.h"

namespace art {

void draw_mask(Canvas& c, const TextMask& m, int x, int y, uint8_t ink);
/* Text filling the inclusive box exactly. */
void text_in(Canvas& c, std::string_view text, int x0, int y0, int x1, int y1, uint8_t ink);
/* Text at its natural size, centred on (cx, cy); returns the mask drawn. */
TextMask text_centred(Canvas& c, std::string_view text, double cx, double cy, int scale, uint8_t ink);

/* Fraction of a turn, 0 at +x and rising clockwise on screen, from +, -, *, / and
   sqrt only: libm's atan2 may differ in the last bit between machines. */
double turn_of(double dx, double dy);

Canvas draw_faceplate();

}  // namespace art
