/*
** Finding a face in the glyph table.
*/
#include "bench/render/glyph_table.h"

#include <cstdlib>

namespace bench {

const GlyphFace* find_glyph_face(std::string_view font, int weight, int pixel_size) {
  for (const GlyphFace* f = kGlyphFaces; f->font != nullptr; ++f)
    if (f->weight == weight && f->pixel_size == pixel_size && font == f->font) return f;
  return nullptr;
}

const GlyphFace* nearest_glyph_face(std::string_view font, int weight, int pixel_size) {
  const GlyphFace* best = nullptr;
  int best_score = 0;
  for (const GlyphFace* f = kGlyphFaces; f->font != nullptr; ++f) {
    /* size first, then the font, then the weight's distance */
    int score = (f->pixel_size == pixel_size ? 0 : 1 << 20) + (font == f->font ? 0 : 1 << 12) +
                std::abs(f->weight - weight);
    if (best == nullptr || score < best_score) {
      best = f;
      best_score = score;
    }
  }
  return best;
}

}  // namespace bench
