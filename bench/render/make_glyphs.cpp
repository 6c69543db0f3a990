/*
** make_glyphs: rasterises the glyph table's styles with FreeType and writes it as
** C++ source.
**   make_glyphs FILE.cpp
*/
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/render/freetype_faces.h"
#include "bench/render/glyph_table.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_glyphs FILE.cpp\n");
    return 2;
  }
  try {
    bench::FreeTypeFaces faces;
    std::ostringstream src;
    src << "/* The glyph table, written by make_glyphs. Do not edit. */\n"
        << "#include \"bench/render/glyph_table.h\"\n\nnamespace bench {\n\nnamespace {\n";
    int n = 0;
    for (const bench::TableStyle* s = bench::kTableStyles; s->font != nullptr; ++s, ++n) {
      int style = faces.style(s->font, s->weight, s->pixel_size);
      std::ostringstream glyphs, coverage;
      uint32_t offset = 0;
      for (int byte = 0; byte < 256; ++byte) {
        bench::GlyphRaster g = faces.rasterise(style, static_cast<uint8_t>(byte));
        if (g.coverage.empty()) g.width = g.rows = 0;
        glyphs << "    {" << g.left << ", " << g.top << ", " << g.width << ", " << g.rows << ", " << g.advance
               << ", " << offset << "},\n";
        for (size_t i = 0; i < g.coverage.size(); ++i)
          coverage << int{g.coverage[i]} << ((offset + i) % 24 == 23 ? ",\n" : ",");
        offset += static_cast<uint32_t>(g.coverage.size());
      }
      src << "/* " << s->font << " " << s->weight << " at " << s->pixel_size
          << " pixels: " << faces.face_file(s->font, s->weight) << " */\n"
          << "constexpr TableGlyph kGlyphs" << n << "[256] = {\n"
          << glyphs.str() << "};\n"
          << "constexpr uint8_t kCoverage" << n << "[] = {\n"
          << coverage.str() << "0};\n\n";
    }
    src << "}  // namespace\n\nconst GlyphFace kGlyphFaces[] = {\n";
    n = 0;
    for (const bench::TableStyle* s = bench::kTableStyles; s->font != nullptr; ++s, ++n)
      src << "    {\"" << s->font << "\", " << s->weight << ", " << s->pixel_size << ", kGlyphs" << n
          << ", kCoverage" << n << "},\n";
    src << "    {nullptr, 0, 0, nullptr, nullptr},\n};\n\n}  // namespace bench\n";

    /* beside the target, then renamed: an interrupted run leaves no half file */
    std::filesystem::path path = argv[1], temp = path;
    temp += ".tmp";
    {
      std::ofstream out(temp, std::ios::binary | std::ios::trunc);
      out << src.str();
      if (!out) throw std::runtime_error("cannot write " + temp.string());
    }
    std::filesystem::rename(temp, path);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_glyphs: %s\n", e.what());
    return 1;
  }
}
