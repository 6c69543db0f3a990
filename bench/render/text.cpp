/*
** FreeType and fontconfig behind the Typesetter. A font name and weight resolve to
** the nearest face fontconfig has; a face lighter than the weight asked for is
** emboldened, so that 400, 500 and 600 look different with two-weight families.
*/
#include "bench/render/text.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "bench/core/error.h"

namespace bench {

namespace {

// Turns Windows-1252 text into blended pixels, keeping what it looks up at two levels. draw and
// advance ask set_for for the glyph set of a font, weight and size; a new set resolves its face
// through fontconfig and opens it with FreeType. glyph then rasterises each byte value at its
// first use and keeps the coverage, so later text only copies from memory. All of this lives in
// Impl and is filled even by the const methods, without a lock. Sets point into the list of faces,
// so a face must outlive the sets using it.
constexpr std::string_view kFallbackFamily = "DejaVu Sans";

/* Outline growth per 100 weight units above the face's own weight, as a fraction
   of the em. Regular to bold adds about em/18 of stroke; 500 must still show. */
constexpr double kEmboldenPerHundred = 1.0 / 36.0;

/* Windows-1252 for 0x80-0x9F; the rest of the byte range is Latin-1. */
constexpr std::array<uint16_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

/* x / 255 rounded to nearest, exact for x up to 255 * 255. */
inline uint8_t div255(uint32_t x) { return static_cast<uint8_t>((x + 128 + ((x + 128) >> 8)) >> 8); }

// Undefined bytes map to 0, which glyph treats as a control character: 0x80 gives 0x20AC, 0x81
// gives 0, and 0xE9 stays 0xE9.
uint32_t code_point(uint8_t byte) {
  if (byte >= 0x80 && byte < 0xA0) return kCp1252High[byte - 0x80];
  return byte;
}

// ready means the lookup was tried, not that it succeeded; blank stays true for a glyph with no
// coverage, whose advance may still move the pen.
struct Glyph {
  bool ready = false;
  bool blank = true;
  int left = 0; /* ink box relative to the pen and the baseline */
  int top = 0;
  int width = 0;
  int rows = 0;
  long advance = 0; /* 26.6 */
  std::vector<uint8_t> coverage;
};

struct Face {
  std::string file;
  int index = 0;
  int weight = 400; /* the face's own weight on the 100-900 scale */
  FT_Face face = nullptr;
};

// One font, clamped weight and pixel size. strength is the outline growth in 26.6 pixels, 0 when
// the face is already heavy enough.
struct GlyphSet {
  std::string font;
  int weight = 0;
  int pixel_size = 0;
  Face* face = nullptr;
  FT_Pos strength = 0;
  std::array<Glyph, 256> glyphs;
};

}  // namespace

struct Typesetter::Impl {
  FT_Library library = nullptr;
  FcConfig* config = nullptr;
  // Held by pointer, so that a Face* or GlyphSet& handed out stays valid when the vector grows.
  std::vector<std::unique_ptr<Face>> faces;
  std::vector<std::unique_ptr<GlyphSet>> sets;

  // Faces belong to the library and must be closed before it; the null checks cover a constructor
  // that threw halfway.
  ~Impl() {
    for (auto& f : faces)
      if (f->face) FT_Done_Face(f->face);
    if (library) FT_Done_FreeType(library);
    if (config) FcConfigDestroy(config);
  }

  /* Fontconfig's best match for the family and weight; empty when it has none. */
  bool match(std::string_view family, int weight, std::string& file, int& index, int& face_weight) const {
    // fontconfig needs a terminated string, which a string_view does not promise.
    std::string name(family);
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return false;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcPatternAddDouble(pattern, FC_WEIGHT, FcWeightFromOpenTypeDouble(static_cast<double>(weight)));
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    // The configuration's substitutions and then the defaults must be applied before matching, as
    // FcFontMatch expects a completed pattern.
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
      // The path belongs to the found pattern, so it is copied before that pattern is destroyed.
      file = reinterpret_cast<const char*>(path);
      if (FcPatternGetInteger(found, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
      if (FcPatternGetDouble(found, FC_WEIGHT, 0, &w) != FcResultMatch) w = FC_WEIGHT_REGULAR;
      face_weight = static_cast<int>(std::lround(FcWeightToOpenTypeDouble(w)));
    }
    FcPatternDestroy(found);
    return ok;
  }

  // Shares one FreeType face between all sets that resolve to the same file and index. A face that
  // fails to open is not kept, so a later call tries again.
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

  // The fallback family is tried when the first match fails or when FreeType cannot open its file;
  // with neither, it throws and set_for stores no set.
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

  /* Found without allocating once the set exists. */
  GlyphSet& set_for(const TextStyle& style) {
    /* Weights outside the scale are taken as its ends. */
    const int weight = std::clamp(style.weight, 100, 900);
    for (auto& s : sets)
      if (s->weight == weight && s->pixel_size == style.pixel_size && s->font == style.font) return *s;
    auto s = std::make_unique<GlyphSet>();
    s->font = std::string(style.font);
    s->weight = weight;
    s->pixel_size = style.pixel_size;
    s->face = resolve(style.font, weight);
    // Only a lighter face is thickened. At 20 pixels, weight 500 from a 400 face gives 20 * 64 /
    // 36 = 35.6, so 36 units or about 0.56 pixel; a 700 face asked for 600 gives 0.
    int extra = std::max(0, weight - s->face->weight);
    s->strength =
        static_cast<FT_Pos>(std::lround(style.pixel_size * 64.0 * kEmboldenPerHundred * extra / 100.0));
    sets.push_back(std::move(s));
    return *sets.back();
  }

  const Glyph& glyph(GlyphSet& set, uint8_t byte) {
    Glyph& g = set.glyphs[byte];
    if (g.ready) return g;
    // Set before the work, so a glyph that fails to load stays blank and is not tried again.
    g.ready = true;
    uint32_t cp = code_point(byte);
    if (cp < 0x20 || cp == 0x7F) return g; /* control characters: no ink, no advance */
    FT_Face face = set.face->face;
    // The size is state of the shared face, which a set of another size may have changed since the
    // last glyph.
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(set.pixel_size)) != 0) return g;
    // A character the face lacks gives index 0, the face's missing-glyph shape, which is drawn
    // like any other.
    FT_UInt index = FT_Get_Char_Index(face, cp);
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL) != 0) return g;
    FT_GlyphSlot slot = face->glyph;
    // Taken before the emboldening and the rendering, so the pen still moves if either leaves no
    // picture.
    g.advance = slot->advance.x;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return g;
    if (set.strength > 0) {
      /* Wider by the strength, taller by half of it, the advance kept: heavier
         strokes on the same whole-pixel spacing as the face's own weight. */
      FT_Outline_EmboldenXY(&slot->outline, set.strength, set.strength / 2);
    }
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return g;
    const FT_Bitmap& bm = slot->bitmap;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = static_cast<int>(bm.width);
    g.rows = static_cast<int>(bm.rows);
    g.coverage.resize(static_cast<size_t>(g.width) * static_cast<size_t>(g.rows));
    // Copied row by row because the bitmap's pitch can differ from its width, and because the slot
    // is reused by the next glyph loaded.
    for (int r = 0; r < g.rows; ++r) {
      const uint8_t* src = bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch;
      std::copy(src, src + g.width, g.coverage.begin() + static_cast<ptrdiff_t>(r) * g.width);
    }
    g.blank = g.coverage.empty();
    return g;
  }
};

// impl_ is complete before either library starts, so a throw here still releases what was already
// opened.
Typesetter::Typesetter() : impl_(std::make_unique<Impl>()) {
  if (FT_Init_FreeType(&impl_->library) != 0) throw BenchError("FreeType would not start");
  impl_->config = FcInitLoadConfigAndFonts();
  if (!impl_->config) throw BenchError("fontconfig would not start");
}

Typesetter::~Typesetter() = default;

void Typesetter::draw(Rgba8Image& out, const ClipRect& clip, int x, int baseline, std::string_view text,
                      const TextStyle& style) const {
  // The clip is cut to the picture first; every later pixel index relies on these bounds.
  int cx0 = std::max(0, clip.x0), cy0 = std::max(0, clip.y0);
  int cx1 = std::min(out.width, clip.x1), cy1 = std::min(out.height, clip.y1);
  if (cx0 >= cx1 || cy0 >= cy1 || style.pixel_size <= 0 || style.pixel_size > 512) return;
  GlyphSet& set = impl_->set_for(style);
  const uint32_t r = style.colour & 0xFF, gr = (style.colour >> 8) & 0xFF, b = (style.colour >> 16) & 0xFF;
  // The pen runs in 1/64 pixel and is rounded only to place a glyph: 100 is 1.56 pixels, so the
  // glyph's origin is column 2, while the fraction carries on to the next.
  long pen = static_cast<long>(x) * 64;
  for (char ch : text) {
    if ((pen >> 6) >= cx1) break;
    const Glyph& g = impl_->glyph(set, static_cast<uint8_t>(ch));
    int gx = static_cast<int>((pen + 32) >> 6) + g.left;
    int gy = baseline - g.top;
    // Advanced before the blank test, so that spaces take up room.
    pen += g.advance;
    if (g.blank) continue;
    int x0 = std::max(cx0, gx), x1 = std::min(cx1, gx + g.width);
    int y0 = std::max(cy0, gy), y1 = std::min(cy1, gy + g.rows);
    for (int py = y0; py < y1; ++py) {
      const uint8_t* cov = g.coverage.data() + static_cast<size_t>(py - gy) * static_cast<size_t>(g.width);
      uint8_t* dst = out.rgba.data() + (static_cast<size_t>(py) * static_cast<size_t>(out.width)) * 4;
      for (int px = x0; px < x1; ++px) {
        uint32_t a = cov[px - gx];
        if (a == 0) continue;
        uint8_t* p = dst + static_cast<size_t>(px) * 4;
        uint32_t ia = 255 - a;
        if (a == 255) {
          p[0] = static_cast<uint8_t>(r);
          p[1] = static_cast<uint8_t>(gr);
          p[2] = static_cast<uint8_t>(b);
          p[3] = 255;
        } else if (p[3] == 255) {
          // An opaque pixel stays opaque, so only its colours are mixed.
          p[0] = div255(r * a + p[0] * ia);
          p[1] = div255(gr * a + p[1] * ia);
          p[2] = div255(b * a + p[2] * ia);
        } else {
          /* Over a partly drawn pixel: straight alpha, so weigh the colours. */
          uint32_t below = (p[3] * ia + 127) / 255;
          uint32_t total = a + below;
          p[0] = static_cast<uint8_t>((r * a + p[0] * below + total / 2) / total);
          p[1] = static_cast<uint8_t>((gr * a + p[1] * below + total / 2) / total);
          p[2] = static_cast<uint8_t>((b * a + p[2] * below + total / 2) / total);
          p[3] = static_cast<uint8_t>(total);
        }
      }
    }
  }
}

// Sums the same cached advances as draw and rounds once at the end, so fractions do not add up
// glyph by glyph. It rasterises glyphs not seen before.
int Typesetter::advance(std::string_view text, const TextStyle& style) const {
  if (style.pixel_size <= 0 || style.pixel_size > 512) return 0;
  GlyphSet& set = impl_->set_for(style);
  long pen = 0;
  for (char ch : text) pen += impl_->glyph(set, static_cast<uint8_t>(ch)).advance;
  return static_cast<int>((pen + 32) >> 6);
}

// Opens and keeps the face as drawing would, and throws when no font is usable.
std::string Typesetter::face_file(std::string_view font, int weight) const {
  return impl_->resolve(font, weight)->file;
}

}  // namespace bench
