/*
** FreeType and fontconfig (native only): a font name and weight resolved to the
** nearest face fontconfig has, and its glyphs rasterised. The glyph table is made
** with this when the bench is built; the renderer falls back to it at run time for
** a style the table lacks.
*/
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

struct GlyphRaster {
  int left = 0; /* ink box relative to the pen and the baseline */
  int top = 0;
  int width = 0;
  int rows = 0;
  long advance = 0;              /* 26.6 */
  std::vector<uint8_t> coverage; /* width × rows, empty for no ink */
};

/* Windows-1252 for 0x80-0x9F (0 where it has none); the rest of the byte range is Latin-1. */
uint32_t cp1252_code_point(uint8_t byte);

/* Not thread-safe. */
class FreeTypeFaces {
 public:
  FreeTypeFaces();
  ~FreeTypeFaces();
  FreeTypeFaces(const FreeTypeFaces&) = delete;
  FreeTypeFaces& operator=(const FreeTypeFaces&) = delete;

  /* A style's number for rasterise(); weights outside 100-900 are taken as its ends.
     Throws BenchError when neither the font nor the fallback family has a face. */
  int style(std::string_view font, int weight, int pixel_size);
  /* The glyph of a Windows-1252 byte; control characters have no ink and no advance. */
  GlyphRaster rasterise(int style, uint8_t byte);
  /* The font file that a font name and weight resolve to. */
  std::string face_file(std::string_view font, int weight);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace bench
