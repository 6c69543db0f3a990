/*
** The one lettering of the bitmap set: a blocky capital font on a 5-row grid,
** scaled by whole pixels and fitted to an exact box.
*/
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace art {

/* Lit pixels of a rendered string; its box is exactly width × height. */
struct TextMask {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> on;
  bool lit(int x, int y) const {
    return on[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] != 0;
  }
};

/* Characters the font draws: A-Z, 0-9, space, - / . : x and ?. Anything else draws as ?. */
bool font_has(char c);

/* Natural layout: glyph columns and rows `scale` pixels each, letters `scale` apart. */
TextMask render_text(std::string_view text, int scale);

/* Stretched to fill width × height exactly: the first and last columns and rows of
   the box are lit. Strokes stay whole pixels; the slack goes into letter widths and
   spacing. A box too small for even one pixel per grid cell is filled from the left
   and cut off. */
TextMask render_text_fit(std::string_view text, int width, int height);

}  // namespace art
