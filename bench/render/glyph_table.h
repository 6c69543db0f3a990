/*
** The glyph table: every Windows-1252 character of the text styles the renderer
** draws, rasterised by FreeType when the bench is built (make_glyphs), so that the
** native renderer and the one in the WebAssembly page draw the same pixels from the
** same bytes, with no font file or FreeType in the page.
*/
#pragma once

#include <cstdint>
#include <string_view>

namespace bench {

struct TableGlyph {
  int16_t left; /* ink box relative to the pen and the baseline */
  int16_t top;
  uint16_t width;
  uint16_t rows;
  int32_t advance; /* 26.6 */
  uint32_t offset; /* into the face's coverage, width × rows bytes */
};

struct GlyphFace {
  const char* font; /* as the element records name it */
  int weight;       /* 100 to 900 */
  int pixel_size;
  const TableGlyph* glyphs; /* 256, by byte */
  const uint8_t* coverage;
};

/* Ends with a row whose font is null. Written by make_glyphs. */
extern const GlyphFace kGlyphFaces[];

/* The table's face for exactly this style, or null. */
const GlyphFace* find_glyph_face(std::string_view font, int weight, int pixel_size);
/* The table's nearest face: the same size and font at the nearest weight, else the
   same size, else the first face. For the page, which has no FreeType to fall back on. */
const GlyphFace* nearest_glyph_face(std::string_view font, int weight, int pixel_size);

/* ORDER text styles: what make_glyphs puts in the table. The element tree's faces
   (panel/element_tree.cpp) at the renderer's size, and the overlay's labels. */
struct TableStyle {
  const char* font;
  int weight;
  int pixel_size;
};
inline constexpr TableStyle kTableStyles[] = {
    {"Arial", 400, 20}, {"Arial", 500, 20}, {"Arial", 600, 20}, {"DejaVu Sans", 400, 9}, {nullptr, 0, 0}};

}  // namespace bench
