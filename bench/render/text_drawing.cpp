/*
** Text from the glyph table, made with FreeType when the bench was built; natively
** a style the table lacks is rasterised by FreeType at run time, in the page it is
** drawn with the table's nearest face. Glyphs are kept once looked up.
*/
#include "bench/render/text_drawing.h"

#include <algorithm>
#include <array>
#include <vector>

#include "bench/render/glyph_table.h"
#if MORVALTINE_HAVE_FREETYPE
#include "bench/render/freetype_faces.h"
#endif

namespace bench {

namespace {

/* x / 255 rounded to nearest, exact for x up to 255 * 255. */
inline uint8_t div255(uint32_t x) { return static_cast<uint8_t>((x + 128 + ((x + 128) >> 8)) >> 8); }

struct Glyph {
  bool ready = false;
  bool blank = true;
  int left = 0; /* ink box relative to the pen and the baseline */
  int top = 0;
  int width = 0;
  int rows = 0;
  long advance = 0; /* 26.6 */
  const uint8_t* coverage = nullptr;
  std::vector<uint8_t> own; /* coverage rasterised at run time */
};

struct GlyphSet {
  std::string font;
  int weight = 0;
  int pixel_size = 0;
  const GlyphFace* table = nullptr;
  int style = -1; /* FreeType's, where the table has no face */
  std::array<Glyph, 256> glyphs;
};

}  // namespace

struct Typesetter::Impl {
#if MORVALTINE_HAVE_FREETYPE
  std::unique_ptr<FreeTypeFaces> freetype; /* started at the first style the table lacks */
#endif
  std::vector<std::unique_ptr<GlyphSet>> sets;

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
    s->table = find_glyph_face(style.font, weight, style.pixel_size);
#if MORVALTINE_HAVE_FREETYPE
    if (s->table == nullptr) {
      if (!freetype) freetype = std::make_unique<FreeTypeFaces>();
      s->style = freetype->style(style.font, weight, style.pixel_size);
    }
#else
    if (s->table == nullptr) s->table = nearest_glyph_face(style.font, weight, style.pixel_size);
#endif
    sets.push_back(std::move(s));
    return *sets.back();
  }

  const Glyph& glyph(GlyphSet& set, uint8_t byte) {
    Glyph& g = set.glyphs[byte];
    if (g.ready) return g;
    g.ready = true;
    if (set.table != nullptr) {
      const TableGlyph& t = set.table->glyphs[byte];
      g.left = t.left;
      g.top = t.top;
      g.width = t.width;
      g.rows = t.rows;
      g.advance = t.advance;
      g.coverage = set.table->coverage + t.offset;
      g.blank = t.width == 0 || t.rows == 0;
      return g;
    }
#if MORVALTINE_HAVE_FREETYPE
    GlyphRaster r = freetype->rasterise(set.style, byte);
    g.left = r.left;
    g.top = r.top;
    g.width = r.width;
    g.rows = r.rows;
    g.advance = r.advance;
    g.own = std::move(r.coverage);
    g.coverage = g.own.data();
    g.blank = g.own.empty();
#endif
    return g;
  }
};

Typesetter::Typesetter() : impl_(std::make_unique<Impl>()) {}

Typesetter::~Typesetter() = default;

void Typesetter::draw(Rgba8Image& out, const ClipRect& clip, int x, int baseline, std::string_view text,
                      const TextStyle& style) const {
  int cx0 = std::max(0, clip.x0), cy0 = std::max(0, clip.y0);
  int cx1 = std::min(out.width, clip.x1), cy1 = std::min(out.height, clip.y1);
  if (cx0 >= cx1 || cy0 >= cy1 || style.pixel_size <= 0 || style.pixel_size > 512) return;
  GlyphSet& set = impl_->set_for(style);
  const uint32_t r = style.colour & 0xFF, gr = (style.colour >> 8) & 0xFF, b = (style.colour >> 16) & 0xFF;
  long pen = static_cast<long>(x) * 64;
  for (char ch : text) {
    if ((pen >> 6) >= cx1) break;
    const Glyph& g = impl_->glyph(set, static_cast<uint8_t>(ch));
    int gx = static_cast<int>((pen + 32) >> 6) + g.left;
    int gy = baseline - g.top;
    pen += g.advance;
    if (g.blank) continue;
    int x0 = std::max(cx0, gx), x1 = std::min(cx1, gx + g.width);
    int y0 = std::max(cy0, gy), y1 = std::min(cy1, gy + g.rows);
    for (int py = y0; py < y1; ++py) {
      const uint8_t* cov = g.coverage + static_cast<size_t>(py - gy) * static_cast<size_t>(g.width);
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

int Typesetter::advance(std::string_view text, const TextStyle& style) const {
  if (style.pixel_size <= 0 || style.pixel_size > 512) return 0;
  GlyphSet& set = impl_->set_for(style);
  long pen = 0;
  for (char ch : text) pen += impl_->glyph(set, static_cast<uint8_t>(ch)).advance;
  return static_cast<int>((pen + 32) >> 6);
}

}  // namespace bench
