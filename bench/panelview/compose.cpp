/*
** Drawing a panel window: resampling in integer weights, layers in line order,
** and the redraw of only Morvaltine's boxes once the rest stands.
*/
#include "bench/panelview/compose.h"

#include <algorithm>
#include <cstring>

#include "bench/base/error.h"
#include "bench/panelcfg/panel_check.h"
#include "bench/render/renderer.h"

namespace bench::panelcfg {

namespace {

// Both passes of Scaler::scale() multiply by such weights, so a finished sum carries 24 extra
// bits. One bit more here would already push an opaque 255 past 32 bits.
constexpr uint32_t kOneShift = 12;
constexpr uint32_t kOne = 1u << kOneShift; /* the weights of a pixel add up to this */

/* How other gauges are shown: the overlay's small face, in a colour of its own. */
constexpr std::string_view kLabelFont = "DejaVu Sans";
constexpr int kLabelSize = 9;
constexpr uint32_t kBoxRgb = 0xFFC800; /* 0x00RRGGBB */

// Signs are tested before the casts to size_t, where a negative size would turn into a huge one.
void check_size(const Rgba8Image& image, const char* what) {
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4)
    throw BenchError(std::string(what) + ": size and pixels disagree");
}

/* Straight-alpha source over straight-alpha destination, in integers. */
inline void over(const uint8_t* s, uint8_t* d) {
  const uint32_t sa = s[3];
  // Leaving early also keeps the division below defined: with both alphas 0, oa would be 0.
  if (sa == 0) return;
  if (sa == 255) {
    std::memcpy(d, s, 4);
    return;
  }
  // What the source lets through of the destination's alpha. An opaque destination stays opaque:
  // sa = 128 over 255 gives da = 127 and oa = 255.
  const uint32_t da = d[3] * (255 - sa) / 255, oa = sa + da;
  for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>((s[c] * sa + d[c] * da + oa / 2) / oa);
  d[3] = static_cast<uint8_t>(oa);
}

/* "Window03", or "VCockpit01" for a virtual-cockpit sheet */
std::string name_of(const Window& w) {
  return (w.vcockpit ? "VCockpit" : "Window") + std::string(w.number < 10 ? "0" : "") +
         std::to_string(w.number);
}

}  // namespace

// Lists, for each destination pixel, the source pixels it is made from. Pixel i owns taps first[i]
// up to first[i + 1], so `first` gets one closing entry after the loop. Both sizes must be
// positive.
Scaler::Axis Scaler::axis(int src, int dst) {
  Axis a;
  a.first.reserve(static_cast<size_t>(dst) + 1);
  for (int64_t i = 0; i < dst; ++i) {
    a.first.push_back(static_cast<int>(a.taps.size()));
    const size_t from = a.taps.size();
    if (dst == src) {
      a.taps.push_back({static_cast<int>(i), kOne});
    } else if (dst < src) {
      /* destination i covers source [i*src, (i+1)*src) in 1/dst of a source pixel */
      const int64_t lo = i * src, hi = (i + 1) * src;
      // With src = 3 and dst = 2, pixel 0 covers [0, 3): source 0 overlaps by 2 and source 1 by 1,
      // weights 2730 and 1365. They add up to 4095, and the missing 1 is added below.
      for (int64_t j = lo / dst; j < src && j * dst < hi; ++j) {
        const int64_t overlap = std::min(hi, (j + 1) * dst) - std::max(lo, j * dst);
        if (overlap > 0) a.taps.push_back({static_cast<int>(j), static_cast<uint32_t>(overlap * kOne / src)});
      }
    } else {
      /* the centre of destination i lies at ((2i+1)*src - dst) / (2*dst) in the source */
      const int64_t num = (2 * i + 1) * src - dst, den = 2 * int64_t{dst};
      int64_t j0 = 0, frac = 0;
      // A centre left of source pixel 0's own centre keeps j0 = 0 and frac = 0, which repeats the
      // edge pixel. For src = 2 and dst = 4, i = 0 gives num = -2, while i = 1 gives 2/8, so
      // weights 3072 and 1024.
      if (num > 0) {
        j0 = num / den;
        frac = ((num % den) * kOne + den / 2) / den;
      }
      // The last source pixel has no right neighbour, so it takes the full weight and no tap
      // points past the row.
      if (j0 + 1 >= src) frac = 0;
      a.taps.push_back({static_cast<int>(j0), static_cast<uint32_t>(kOne - frac)});
      if (frac > 0) a.taps.push_back({static_cast<int>(j0 + 1), static_cast<uint32_t>(frac)});
    }
    /* what integer division lost goes to the heaviest tap, so the weights add up */
    uint32_t sum = 0;
    size_t heaviest = from;
    for (size_t t = from; t < a.taps.size(); ++t) {
      sum += a.taps[t].weight;
      if (a.taps[t].weight > a.taps[heaviest].weight) heaviest = t;
    }
    // Without this an opaque area would come out with alpha 254 after the final shift. Shrinking
    // weights are rounded down, so sum cannot exceed kOne; in the other two cases this adds 0.
    a.taps[heaviest].weight += kOne - sum;
  }
  a.first.push_back(static_cast<int>(a.taps.size()));
  return a;
}

// Sizes are checked before the tables are built, since axis() divides by them and reserves by
// them.
Scaler::Scaler(int src_w, int src_h, int dst_w, int dst_h)
    : src_w_(src_w), src_h_(src_h), dst_w_(dst_w), dst_h_(dst_h) {
  if (src_w <= 0 || src_h <= 0 || dst_w <= 0 || dst_h <= 0 || src_w > kMaxDesignUnits ||
      src_h > kMaxDesignUnits || dst_w > kMaxDesignUnits || dst_h > kMaxDesignUnits)
    throw BenchError("cannot scale " + std::to_string(src_w) + " x " + std::to_string(src_h) + " to " +
                     std::to_string(dst_w) + " x " + std::to_string(dst_h));
  x_ = axis(src_w, dst_w);
  y_ = axis(src_h, dst_h);
  // One row per source row, already at the destination's width, because the horizontal pass runs
  // first. scale() writes here although it is const, so one Scaler must not be used by two threads
  // at once.
  rows_.resize(static_cast<size_t>(dst_w) * static_cast<size_t>(src_h) * 4);
}

void Scaler::scale(const Rgba8Image& src, Rgba8Image& dst) const { scale(src, dst, {0, 0, dst_w_, dst_h_}); }

// Two passes: the source rows that are needed are squeezed or stretched sideways into rows_, then
// those rows are mixed downwards into dst. Colour is weighted by alpha on the way in and divided
// by it again at the end, so transparent pixels lend no colour to their neighbours.
void Scaler::scale(const Rgba8Image& src, Rgba8Image& dst, const ClipRect& region) const {
  check_size(src, "scaling");
  if (src.width != src_w_ || src.height != src_h_)
    throw BenchError("scaling: not the size the scaler was made for");
  const size_t bytes = static_cast<size_t>(dst_w_) * static_cast<size_t>(dst_h_) * 4;
  ClipRect r{std::clamp(region.x0, 0, dst_w_), std::clamp(region.y0, 0, dst_h_),
             std::clamp(region.x1, 0, dst_w_), std::clamp(region.y1, 0, dst_h_)};
  if (dst.width != dst_w_ || dst.height != dst_h_ || dst.rgba.size() != bytes) {
    dst.width = dst_w_;
    dst.height = dst_h_;
    dst.rgba.assign(bytes, 0);
    r = {0, 0, dst_w_, dst_h_}; /* a new picture is drawn whole */
  }
  // The row lookups below need at least one destination row: with y0 = y1 = dst_h_, first[y0]
  // would already be the end of the taps.
  if (r.x0 >= r.x1 || r.y0 >= r.y1) return;
  /* the source rows the region's taps reach; taps run in source order */
  const int row0 = y_.taps[static_cast<size_t>(y_.first[r.y0])].index;
  const int row1 = y_.taps[static_cast<size_t>(y_.first[r.y1]) - 1].index + 1;
  for (int y = row0; y < row1; ++y) {
    const uint8_t* row = src.rgba.data() + static_cast<size_t>(y) * src_w_ * 4;
    uint32_t* out = rows_.data() + (static_cast<size_t>(y) * dst_w_ + r.x0) * 4;
    for (int x = r.x0; x < r.x1; ++x, out += 4) {
      uint32_t acc[4] = {0, 0, 0, 0};
      for (int t = x_.first[x]; t < x_.first[x + 1]; ++t) {
        const uint8_t* p = row + static_cast<size_t>(x_.taps[t].index) * 4;
        const uint32_t w = x_.taps[t].weight, a = p[3];
        if (a == 0) continue;
        // Premultiplying by 255 gives the same value back, so this shortcut changes no result.
        if (a == 255) {
          acc[0] += p[0] * w;
          acc[1] += p[1] * w;
          acc[2] += p[2] * w;
        } else {
          // Rounded before weighting, which keeps the sum in whole premultiplied units: colour 200
          // at alpha 128 becomes (25600 + 127) / 255 = 100.
          acc[0] += (p[0] * a + 127) / 255 * w;
          acc[1] += (p[1] * a + 127) / 255 * w;
          acc[2] += (p[2] * a + 127) / 255 * w;
        }
        acc[3] += a * w;
      }
      std::memcpy(out, acc, sizeof acc);
    }
  }
  /* 255 << 24 plus the half still fits 32 bits */
  constexpr uint32_t kHalf = uint32_t{1} << (2 * kOneShift - 1);
  // The sums start at one half, so the shift by 24 bits rounds to nearest rather than down.
  for (int y = r.y0; y < r.y1; ++y) {
    uint8_t* out = dst.rgba.data() + (static_cast<size_t>(y) * dst_w_ + r.x0) * 4;
    const int t0 = y_.first[y], t1 = y_.first[y + 1];
    for (int x = r.x0; x < r.x1; ++x, out += 4) {
      uint32_t acc[4] = {kHalf, kHalf, kHalf, kHalf};
      for (int t = t0; t < t1; ++t) {
        const uint32_t* p = rows_.data() + (static_cast<size_t>(y_.taps[t].index) * dst_w_ + x) * 4;
        const uint32_t w = y_.taps[t].weight;
        for (int c = 0; c < 4; ++c) acc[c] += p[c] * w;
      }
      const uint32_t a = acc[3] >> (2 * kOneShift);
      out[3] = static_cast<uint8_t>(a);
      for (int c = 0; c < 3; ++c) {
        const uint32_t premul = acc[c] >> (2 * kOneShift);
        // Back to straight alpha: premul 100 at alpha 128 gives (25500 + 64) / 128 = 199. Colour
        // and alpha were rounded separately, so the quotient is capped at 255.
        out[c] = a == 0     ? 0
                 : a == 255 ? static_cast<uint8_t>(premul)
                            : static_cast<uint8_t>(std::min<uint32_t>(255, (premul * 255 + a / 2) / a));
      }
    }
  }
}

// Builds the tap tables anew on each call; for a picture scaled every frame, keep a Scaler
// instead, as WindowView does.
Rgba8Image scale_image(const Rgba8Image& src, int w, int h) {
  check_size(src, "scaling");
  Rgba8Image out;
  Scaler(src.width, src.height, w, h).scale(src, out);
  return out;
}

void draw_over(const Rgba8Image& src, Rgba8Image& dst, int x, int y, const ClipRect& clip) {
  // The drawn area is the overlap of clip, source and destination, taken in 64 bits so that x +
  // src.width cannot overflow. With x = -5 it starts at column 0 and reads the source from its
  // column 5.
  const int x0 = static_cast<int>(std::max<int64_t>({clip.x0, x, 0})),
            y0 = static_cast<int>(std::max<int64_t>({clip.y0, y, 0}));
  const int x1 = static_cast<int>(std::min<int64_t>({clip.x1, int64_t{x} + src.width, dst.width})),
            y1 = static_cast<int>(std::min<int64_t>({clip.y1, int64_t{y} + src.height, dst.height}));
  for (int row = y0; row < y1; ++row) {
    const uint8_t* s = src.rgba.data() + (static_cast<size_t>(row - y) * src.width + (x0 - x)) * 4;
    uint8_t* d = dst.rgba.data() + (static_cast<size_t>(row) * dst.width + x0) * 4;
    for (int col = x0; col < x1; ++col, s += 4, d += 4) over(s, d);
  }
}

std::string gauge_label(const GaugeLine& gauge) { return gauge.key + " " + gauge.file + "!" + gauge.gauge; }

// Does the work that frames need not repeat: scales the background and the other gauges' pictures
// once, and builds a Scaler for each Morvaltine box. Those boxes have no pixels until the first
// draw(). `background` and `pictures` are only read here.
WindowView::WindowView(const Window& window, const Rgba8Image* background, const GaugeImages* pictures)
    : width_(window.width), height_(window.height) {
  if (width_ <= 0 || height_ <= 0 || width_ > kMaxDesignUnits || height_ > kMaxDesignUnits)
    throw BenchError(name_of(window) + " has no size to draw");
  if (background != nullptr) {
    check_size(*background, "the background");
    base_ = scale_image(*background, width_, height_);
  } else {
    base_.width = width_;
    base_.height = height_;
    base_.rgba.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4, 0);
    /* background_color= fills a window without a bitmap, opaque; pure black stays
       transparent, as in bitmaps */
    if (const auto& c = window.background_color; c && (*c)[0] + (*c)[1] + (*c)[2] > 0)
      for (size_t i = 0; i < base_.rgba.size(); i += 4) {
        base_.rgba[i] = (*c)[0];
        base_.rgba[i + 1] = (*c)[1];
        base_.rgba[i + 2] = (*c)[2];
        base_.rgba[i + 3] = 255;
      }
  }
  /* each box keeps its scaled picture: Morvaltine's boxes past the window's pixels
     are refused; other gauges' pictures past them are drawn as boxes (the check
     says so at their lines) */
  constexpr int64_t kMaxScaledPixels = int64_t{kMaxDesignUnits} * kMaxDesignUnits;
  int64_t scaled = 0;
  for (const GaugeLine& g : window.gauges)
    if (g.morvaltine && g.box_w > 0 && g.box_h > 0) scaled += int64_t{g.box_w} * g.box_h;
  if (scaled > kMaxScaledPixels)
    throw BenchError(name_of(window) + ": its Morvaltine boxes cover " + std::to_string(scaled) +
                     " pixels; the bench draws at most " + std::to_string(kMaxScaledPixels));
  const std::vector<int> boxed = pictures_past_pixel_budget(window, pictures);
  // Null means that the gauge is shown as a labelled box.
  auto own_picture = [&](const GaugeLine& g) -> const Rgba8Image* {
    if (g.morvaltine || !pictures || !g.picture || !g.picture->own || g.box_w <= 0 || g.box_h <= 0 ||
        std::find(boxed.begin(), boxed.end(), g.line) != boxed.end())
      return nullptr;
    auto it = pictures->find(picture_key(g.file, g.gauge));
    return it == pictures->end() ? nullptr : &it->second;
  };
  for (const GaugeLine& g : window.gauges) {
    if (g.box_w <= 0 || g.box_h <= 0) continue; /* loaded for its logic or sound: not drawn */
    Layer layer{g, std::nullopt, false, {}, {}};
    // The source size is fixed here, which is why draw() accepts a picture of exactly that size.
    if (g.morvaltine) layer.scaler.emplace(kPanelWidth, kPanelHeight, g.box_w, g.box_h);
    if (const Rgba8Image* own = own_picture(g)) {
      check_size(*own, "a gauge's picture");
      layer.scaled = scale_image(*own, g.box_w, g.box_h);
      layer.own = true;
    }
    layers_.push_back(std::move(layer));
  }
  // Gives picture_ its final size, which redraw() relies on when it copies rows into it.
  picture_ = base_;
}

// Cuts a rectangle to the window. In a window 100 wide, x = -10 and w = 30 give 0 to 20, while x =
// 120 gives the empty 100 to 100.
ClipRect WindowView::on_window(int64_t x, int64_t y, int64_t w, int64_t h) const {
  return ClipRect{static_cast<int>(std::clamp<int64_t>(x, 0, width_)),
                  static_cast<int>(std::clamp<int64_t>(y, 0, height_)),
                  static_cast<int>(std::clamp<int64_t>(x + w, 0, width_)),
                  static_cast<int>(std::clamp<int64_t>(y + h, 0, height_))};
}

// Restores the background inside clip, then draws all layers again there in line order. Starting
// from the background matters: translucent pixels blended onto the previous picture would build
// up, and a gauge overlapping the changed one must come back on top. The clip must lie within the
// window.
void WindowView::redraw(const ClipRect& clip) {
  if (clip.x0 >= clip.x1 || clip.y0 >= clip.y1) return;
  const size_t stride = static_cast<size_t>(width_) * 4;
  for (int y = clip.y0; y < clip.y1; ++y)
    std::memcpy(picture_.rgba.data() + y * stride + static_cast<size_t>(clip.x0) * 4,
                base_.rgba.data() + y * stride + static_cast<size_t>(clip.x0) * 4,
                static_cast<size_t>(clip.x1 - clip.x0) * 4);
  auto clipped = [&](int64_t x, int64_t y, int64_t w, int64_t h) {
    return ClipRect{static_cast<int>(std::clamp<int64_t>(x, clip.x0, clip.x1)),
                    static_cast<int>(std::clamp<int64_t>(y, clip.y0, clip.y1)),
                    static_cast<int>(std::clamp<int64_t>(x + w, clip.x0, clip.x1)),
                    static_cast<int>(std::clamp<int64_t>(y + h, clip.y0, clip.y1))};
  };
  const uint8_t box[4] = {static_cast<uint8_t>(kBoxRgb >> 16), static_cast<uint8_t>(kBoxRgb >> 8),
                          static_cast<uint8_t>(kBoxRgb), 255};
  for (const Layer& layer : layers_) {
    const GaugeLine& g = layer.gauge;
    ClipRect r = clipped(g.x, g.y, g.box_w, g.box_h);
    if (layer.scaler || layer.own) {
      // Must come before the pointers: for a box beside the clip, r.x0 - g.x points outside the
      // picture's row.
      if (r.x0 >= r.x1 || r.y0 >= r.y1) continue;
      for (int y = r.y0; y < r.y1; ++y) {
        const uint8_t* s =
            layer.scaled.rgba.data() + (static_cast<size_t>(y - g.y) * g.box_w + (r.x0 - g.x)) * 4;
        uint8_t* d = picture_.rgba.data() + y * stride + static_cast<size_t>(r.x0) * 4;
        for (int x = r.x0; x < r.x1; ++x, s += 4, d += 4) over(s, d);
      }
      continue;
    }
    // The edges are those of the full box, not of r, so a partial redraw draws no false border
    // along the clip. An empty r does not end the layer here, as its label may still reach into
    // the clip.
    const int64_t right = int64_t{g.x} + g.box_w - 1, bottom = int64_t{g.y} + g.box_h - 1;
    for (int y = r.y0; y < r.y1; ++y)
      for (int x = r.x0; x < r.x1; ++x)
        if (x == g.x || x == right || y == g.y || y == bottom)
          std::memcpy(picture_.rgba.data() + y * stride + static_cast<size_t>(x) * 4, box, 4);
    // The style's colour has red in the lowest byte, so 0xFFC800 is passed as 0x00C8FF.
    TextStyle style{kLabelFont, 400, kLabelSize,
                    (kBoxRgb >> 16) | (kBoxRgb & 0xFF00) | (kBoxRgb & 0xFF) << 16};
    /* the label may run past a small box: it names the gauge, whatever its size */
    text_.draw(picture_, clip, g.x + 2, g.y + kLabelSize + 1, gauge_label(g), style);
  }
}

// The first call scales and draws everything. Later calls find the smallest rectangle that differs
// from last_gauge_, carry it into each Morvaltine box and redraw only there. The returned
// reference is to picture_, which the next call overwrites.
const Rgba8Image& WindowView::draw(const Rgba8Image& gauge) {
  check_size(gauge, "the gauge's picture");
  if (gauge.width != kPanelWidth || gauge.height != kPanelHeight)
    throw BenchError("the gauge's picture is not 418 x 366");
  if (!drawn_) {
    for (Layer& layer : layers_)
      if (layer.scaler) layer.scaler->scale(gauge, layer.scaled);
    redraw(ClipRect{0, 0, width_, height_});
    last_gauge_ = gauge;
    drawn_ = true;
    changed_ = ClipRect{0, 0, width_, height_};
    return picture_;
  }
  /* what changed in the gauge's picture since the last drawing */
  const size_t row_bytes = static_cast<size_t>(kPanelWidth) * 4;
  // The bounds start inside out, so a picture without changes leaves y0 >= y1.
  int y0 = kPanelHeight, y1 = 0, x0 = kPanelWidth, x1 = 0;
  for (int y = 0; y < kPanelHeight; ++y) {
    const uint8_t* a = gauge.rgba.data() + y * row_bytes;
    uint8_t* b = last_gauge_.rgba.data() + y * row_bytes;
    if (std::memcmp(a, b, row_bytes) == 0) continue;
    y0 = std::min(y0, y);
    y1 = y + 1;
    // The two scans need no bounds check, because the rows are known to differ somewhere. The row
    // is copied only after them, since copying first would erase the difference.
    int first = 0, last = kPanelWidth - 1;
    while (std::memcmp(a + first * 4, b + first * 4, 4) == 0) ++first;
    while (std::memcmp(a + last * 4, b + last * 4, 4) == 0) --last;
    x0 = std::min(x0, first);
    x1 = std::max(x1, last + 1);
    std::memcpy(b, a, row_bytes);
  }
  changed_ = ClipRect{};
  if (y0 >= y1) return picture_;
  for (Layer& layer : layers_) {
    if (!layer.scaler) continue;
    const GaugeLine& g = layer.gauge;
    /* the box pixels whose taps reach the changed ones: one source pixel of margin
       covers the bilinear neighbour */
    auto lo = [](int s, int size, int box) {
      // At 418 to 627, a change in source column 100 alone gives 99 * 627 / 418 = 148 here and 154
      // from hi(101), so box columns 148 to 153 are scaled again.
      return static_cast<int>(std::max<int64_t>(0, int64_t{s - 1} * box / size));
    };
    auto hi = [](int s, int size, int box) {
      return static_cast<int>(std::min<int64_t>(box, (int64_t{s + 1} * box + size - 1) / size + 1));
    };
    ClipRect r{lo(x0, kPanelWidth, g.box_w), lo(y0, kPanelHeight, g.box_h), hi(x1, kPanelWidth, g.box_w),
               hi(y1, kPanelHeight, g.box_h)};
    layer.scaler->scale(gauge, layer.scaled, r);
    layer.dirty = on_window(int64_t{g.x} + r.x0, int64_t{g.y} + r.y0, r.x1 - r.x0, r.y1 - r.y0);
  }
  // A second loop, because redraw() paints all layers in its clip: where Morvaltine boxes overlap,
  // each must already hold its new pixels.
  for (const Layer& layer : layers_) {
    if (!layer.scaler) continue;
    redraw(layer.dirty);
    const ClipRect& d = layer.dirty;
    // An empty rectangle still has coordinates and would stretch the union. For the same reason
    // the first dirty one replaces the empty changed_ instead of being joined to 0, 0.
    if (d.x0 >= d.x1 || d.y0 >= d.y1) continue;
    changed_ = changed_.x0 >= changed_.x1
                   ? d
                   : ClipRect{std::min(changed_.x0, d.x0), std::min(changed_.y0, d.y0),
                              std::max(changed_.x1, d.x1), std::max(changed_.y1, d.y1)};
  }
  return picture_;
}

}  // namespace bench::panelcfg
