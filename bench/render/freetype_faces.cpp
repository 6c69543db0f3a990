/*
** FreeType and fontconfig behind the glyphs. A face lighter than the weight asked
** for is emboldened, so that 400, 500 and 600 look different with two-weight families.
*/
#include "bench/render/freetype_faces.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <array>
#include <cmath>

#include "bench/base/error.h"

namespace bench {

namespace {

// Turns a font name, weight and pixel size into a numbered style, and a style and a byte into a
// coverage bitmap. style() has fontconfig pick a file, opens it with FreeType and records how far
// to thicken its outlines; rasterise() takes the number that style() returned. Styles and faces
// are only ever appended while the object lives, so those numbers stay valid. Styles may share one
// face, whose size is therefore set again for each glyph.
constexpr std::string_view kFallbackFamily = "DejaVu Sans";

/* Outline growth per 100 weight units above the face's own weight, as a fraction
   of the em. Regular to bold adds about em/18 of stroke; 500 must still show. */
constexpr double kEmboldenPerHundred = 1.0 / 36.0;

// Indexed by the byte less 0x80; a 0 entry falls under the control-character test in rasterise()
// and gives an empty glyph.
constexpr std::array<uint16_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

struct Face {
  std::string file;
  int index = 0;
  int weight = 400; /* the face's own weight on the 100-900 scale */
  FT_Face face = nullptr;
};

struct Style {
  std::string font;
  int weight = 0;
  int pixel_size = 0;
  Face* face = nullptr;
  // Extra stroke in 1/64 pixel, FreeType's outline unit; 0 leaves the outline as it is.
  FT_Pos strength = 0;
};

}  // namespace

uint32_t cp1252_code_point(uint8_t byte) {
  if (byte >= 0x80 && byte < 0xA0) return kCp1252High[byte - 0x80];
  return byte;
}

struct FreeTypeFaces::Impl {
  FT_Library library = nullptr;
  FcConfig* config = nullptr;
  // Held by pointer so that the Face addresses kept in the styles survive growth of the vector.
  std::vector<std::unique_ptr<Face>> faces;
  std::vector<Style> styles;

  // Faces go before the library, since FT_Done_FreeType frees the faces still open in it. The null
  // checks matter when the constructor throws halfway, because this still runs then.
  ~Impl() {
    for (auto& f : faces)
      if (f->face) FT_Done_Face(f->face);
    if (library) FT_Done_FreeType(library);
    if (config) FcConfigDestroy(config);
  }

  /* Fontconfig's best match for the family and weight; false when it has none. */
  bool match(std::string_view family, int weight, std::string& file, int& index, int& face_weight) const {
    std::string name(family);
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return false;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    // Fontconfig has a weight scale of its own, with regular at 80 and bold at 200, so weights are
    // converted on the way in and out.
    FcPatternAddDouble(pattern, FC_WEIGHT, FcWeightFromOpenTypeDouble(static_cast<double>(weight)));
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* found = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    if (!found) return false;
    FcChar8* path = nullptr;
    double w = FC_WEIGHT_REGULAR;
    bool ok = FcPatternGetString(found, FC_FILE, 0, &path) == FcResultMatch && path;
    if (ok) {
      // The path belongs to the found pattern, so it is copied before that is destroyed.
      file = reinterpret_cast<const char*>(path);
      if (FcPatternGetInteger(found, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
      if (FcPatternGetDouble(found, FC_WEIGHT, 0, &w) != FcResultMatch) w = FC_WEIGHT_REGULAR;
      face_weight = static_cast<int>(std::lround(FcWeightToOpenTypeDouble(w)));
    }
    FcPatternDestroy(found);
    return ok;
  }

  // One FT_Face per file and index, shared by all styles that resolve to it. A face joins the list
  // only once it has opened.
  Face* open(const std::string& file, int index, int weight) {
    for (auto& f : faces)
      if (f->file == file && f->index == index) return f.get();
    auto f = std::make_unique<Face>();
    f->file = file;
    f->index = index;
    f->weight = weight;
    if (FT_New_Face(library, file.c_str(), index, &f->face) != 0) return nullptr;
    faces.push_back(std::move(f));
    return faces.back().get();
  }

  // Fontconfig returns its closest font, not necessarily the family asked for, so the fallback is
  // tried only when there is no match at all or its file does not open.
  Face* resolve(std::string_view font, int weight) {
    std::string file;
    int index = 0, face_weight = 400;
    if (match(font, weight, file, index, face_weight))
      if (Face* f = open(file, index, face_weight)) return f;
    if (match(kFallbackFamily, weight, file, index, face_weight))
      if (Face* f = open(file, index, face_weight)) return f;
    throw BenchError("no usable font for \"" + std::string(font) + "\" (nor " + std::string(kFallbackFamily) +
                     ")");
  }
};

FreeTypeFaces::FreeTypeFaces() : impl_(std::make_unique<Impl>()) {
  if (FT_Init_FreeType(&impl_->library) != 0) throw BenchError("FreeType would not start");
  impl_->config = FcInitLoadConfigAndFonts();
  if (!impl_->config) throw BenchError("fontconfig would not start");
}

FreeTypeFaces::~FreeTypeFaces() = default;

int FreeTypeFaces::style(std::string_view font, int weight, int pixel_size) {
  // Clamped before the search, so that 950 and 900 find the same style.
  weight = std::clamp(weight, 100, 900);
  for (size_t i = 0; i < impl_->styles.size(); ++i) {
    const Style& s = impl_->styles[i];
    if (s.weight == weight && s.pixel_size == pixel_size && s.font == font) return static_cast<int>(i);
  }
  Style s;
  s.font = std::string(font);
  s.weight = weight;
  s.pixel_size = pixel_size;
  s.face = impl_->resolve(font, weight);
  int extra = std::max(0, weight - s.face->weight);
  // For example, weight 600 on a 400 face at 18 pixels: 18 * 64 / 36 * 200 / 100 = 64, one whole
  // pixel. A face as heavy as asked, or heavier, gets 0.
  s.strength = static_cast<FT_Pos>(std::lround(pixel_size * 64.0 * kEmboldenPerHundred * extra / 100.0));
  impl_->styles.push_back(std::move(s));
  return static_cast<int>(impl_->styles.size() - 1);
}

// Failures give a glyph without coverage rather than an error, but a style number that was never
// handed out throws from at().
GlyphRaster FreeTypeFaces::rasterise(int style, uint8_t byte) {
  GlyphRaster g;
  const Style& s = impl_->styles.at(static_cast<size_t>(style));
  uint32_t cp = cp1252_code_point(byte);
  if (cp < 0x20 || cp == 0x7F) return g;
  FT_Face face = s.face->face;
  if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(s.pixel_size)) != 0) return g;
  FT_UInt index = FT_Get_Char_Index(face, cp);
  // Embedded bitmaps are refused because only an outline can be emboldened. A character the face
  // lacks has index 0 and loads the face's missing-glyph shape.
  if (FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL) != 0) return g;
  FT_GlyphSlot slot = face->glyph;
  g.advance = slot->advance.x;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return g;
  if (s.strength > 0) {
    /* Wider by the strength, taller by half of it, the advance kept: heavier
       strokes on the same whole-pixel spacing as the face's own weight. */
    FT_Outline_EmboldenXY(&slot->outline, s.strength, s.strength / 2);
  }
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return g;
  const FT_Bitmap& bm = slot->bitmap;
  g.left = slot->bitmap_left;
  g.top = slot->bitmap_top;
  g.width = static_cast<int>(bm.width);
  g.rows = static_cast<int>(bm.rows);
  g.coverage.resize(static_cast<size_t>(g.width) * static_cast<size_t>(g.rows));
  for (int r = 0; r < g.rows; ++r) {
    // Rows in FreeType's bitmap lie pitch bytes apart, which may exceed the width; the copy packs
    // them without gaps.
    const uint8_t* src = bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch;
    std::copy(src, src + g.width, g.coverage.begin() + static_cast<ptrdiff_t>(r) * g.width);
  }
  return g;
}

// Resolves as style() does, so it also opens and keeps the face, and throws when no font is
// usable.
std::string FreeTypeFaces::face_file(std::string_view font, int weight) {
  return impl_->resolve(font, weight)->file;
}

}  // namespace bench
