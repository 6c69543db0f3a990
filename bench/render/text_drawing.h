/*
** Text for the renderer: glyphs of the face picked for a font name and weight (the
** glyph table, or FreeType natively), blended over a picture.
*/
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "bench/base/image.h"

namespace bench {

struct ClipRect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0; /* half-open: x0 <= x < x1 */
};

struct TextStyle {
  std::string_view font;
  int weight = 400;    /* 100 to 900 */
  int pixel_size = 20; /* em size in pixels */
  uint32_t colour = 0; /* 0x00BBGGRR */
};

/* Not thread-safe: drawing fills the glyph caches. */
class Typesetter {
 public:
  Typesetter();
  ~Typesetter();
  Typesetter(const Typesetter&) = delete;
  Typesetter& operator=(const Typesetter&) = delete;

  /* One line from pen position x with its baseline on row `baseline`; bytes are
     Windows-1252 characters, control characters draw nothing. Each glyph's coverage
     is blended over what is there; nothing is drawn outside `clip` or `out`. */
  void draw(Rgba8Image& out, const ClipRect& clip, int x, int baseline, std::string_view text,
            const TextStyle& style) const;

  /* Advance width in pixels of `text` drawn in `style`. */
  int advance(std::string_view text, const TextStyle& style) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace bench
