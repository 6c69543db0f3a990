/*
** Drawing a Frame. Bitmaps are decoded once into opaque runs, so a blit is a
** handful of row copies and pure black costs nothing.
*/
#include "bench/render/renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "bench/base/error.h"
#include "bench/core/page_state.h"
#include "resources/dib.h"

namespace bench {

namespace {

// This size, kOverlayFont and the weight 400 in draw_overlay match the last style in kTableStyles;
// change them together, or the glyph table has no exact face for the labels.
constexpr int kOverlayTextSize = 9;
constexpr std::string_view kOverlayFont = "DejaVu Sans";

/* Wherever the sliders go, never near int overflow. */
constexpr double kOffsetLimit = 100000.0;

}  // namespace

// Rounds halves upwards: 2.5 gives 3 and -2.5 gives -2. The clamp comes before the cast because
// converting a double beyond int's range is undefined. NaN or an infinity gives no value, and
// render then leaves the slider out.
std::optional<int> slider_pixels(double offset) {
  if (!std::isfinite(offset)) return std::nullopt;
  double held = std::clamp(offset, -kOffsetLimit, kOffsetLimit);
  return static_cast<int>(std::floor(held + 0.5));
}

// Text boxes are cyan and labelled with the element's index, mouse areas magenta with their
// number. The areas come last, so their outlines are drawn over those of the texts. Hidden strings
// get a box too.
std::vector<OverlayBox> overlay_boxes(const Frame& frame, const std::vector<MouseArea>& areas) {
  std::vector<OverlayBox> boxes;
  for (const FrameElement& e : frame.elements)
    if (e.kind == ElementKind::string)
      boxes.push_back({e.x, e.y, e.box_w, e.box_h, std::to_string(e.index), 0x00FFFF});
  for (const MouseArea& a : areas)
    boxes.push_back({a.box.x, a.box.y, a.box.w, a.box.h, std::to_string(a.number), 0xFF00FF});
  return boxes;
}

// One bitmap that fails to decode throws, so a constructed Renderer has a sprite for each id it
// was given.
Renderer::Renderer(const std::map<uint32_t, std::vector<uint8_t>>& bitmaps) {
  for (const auto& [id, bytes] : bitmaps) {
    dib::Decoded decoded;
    std::string why;
    if (!dib::decode(bytes, decoded, &why)) {
      char name[16];
      std::snprintf(name, sizeof name, "0x%X", id);
      throw BenchError(std::string("bitmap ") + name + " does not decode: " + why);
    }
    Sprite s;
    s.width = decoded.width;
    s.height = decoded.height;
    s.rgba.resize(decoded.pixels.size() * 4);
    for (size_t i = 0; i < decoded.pixels.size(); ++i) {
      const dib::Rgb& c = decoded.pixels[i];
      // Only exact black is transparent; (1, 0, 0) is opaque.
      bool opaque = !(c.r == 0 && c.g == 0 && c.b == 0);
      s.rgba[4 * i + 0] = c.r;
      s.rgba[4 * i + 1] = c.g;
      s.rgba[4 * i + 2] = c.b;
      s.rgba[4 * i + 3] = opaque ? 255 : 0;
    }
    // Splits each row into its opaque stretches: alphas 0, 255, 255, 0, 255 give one run at column
    // 1 of 2 pixels and one at column 4 of 1.
    for (int y = 0; y < s.height; ++y) {
      int x = 0;
      while (x < s.width) {
        while (x < s.width && s.rgba[(static_cast<size_t>(y) * s.width + x) * 4 + 3] == 0) ++x;
        int start = x;
        while (x < s.width && s.rgba[(static_cast<size_t>(y) * s.width + x) * 4 + 3] != 0) ++x;
        // A row that ends in transparent pixels leaves start at the width, with nothing to record.
        if (x > start) s.runs.push_back(Run{y, start, x - start});
      }
    }
    sprites_.emplace(id, std::move(s));
  }
}

/* Positions come from the module's records, so any int32; the sums are done wide. */
void Renderer::blit(const Sprite& sprite, int64_t x, int64_t y, Rgba8Image& out) const {
  for (const Run& run : sprite.runs) {
    int64_t py = y + run.y;
    if (py < 0 || py >= out.height) continue;
    int64_t x0 = std::max(int64_t{0}, x + run.x), x1 = std::min(int64_t{out.width}, x + run.x + run.n);
    if (x0 >= x1) continue;
    // x0 - x turns the clipped column back into the sprite's own. With x = -15, a run of 20 pixels
    // at column 10 covers -5 up to 15, so x0 is 0, x1 is 15 and the copy starts at sprite column
    // 15.
    const uint8_t* src = sprite.rgba.data() + (static_cast<size_t>(run.y) * sprite.width + (x0 - x)) * 4;
    uint8_t* dst = out.rgba.data() + (static_cast<size_t>(py) * out.width + x0) * 4;
    std::memcpy(dst, src, static_cast<size_t>(x1 - x0) * 4);
  }
}

void Renderer::draw_text(const FrameElement& e, Rgba8Image& out) const {
  if (e.text.empty()) return;
  /* Far-off boxes draw nothing; the rest is done in range of int. */
  constexpr int64_t kReach = 4096;
  // The left limit is sixteen times the others, since a long text that starts far to the left may
  // still reach the panel.
  if (e.x < -kReach * 16 || e.x > kReach || e.y < -kReach || e.y > kReach) return;
  /* The host clips a text to its box; every box ends beyond the panel anyway. */
  auto held = [&](int64_t v) { return static_cast<int>(std::clamp(v, -kReach, kReach)); };
  // A negative box size counts as 0. The sums are done in 64 bits: x 100 with a width of
  // 2147483647 would overflow int, but is held to 4096.
  ClipRect clip{e.x, e.y, held(int64_t{e.x} + std::max(0, e.box_w)),
                held(int64_t{e.y} + std::max(0, e.box_h))};
  TextStyle style{e.font, e.weight, kTextPixelSize, e.colour};
  text_.draw(out, clip, e.x, e.y + kTextBaseline, e.text, style);
}

void Renderer::draw_overlay(const OverlayBox& box, Rgba8Image& out) const {
  if (box.w <= 0 || box.h <= 0) return;
  const uint8_t r = static_cast<uint8_t>(box.rgb >> 16), g = static_cast<uint8_t>(box.rgb >> 8),
                b = static_cast<uint8_t>(box.rgb);
  // Drops points outside the picture, so the loops below may pass it an edge that lies off the
  // panel.
  auto plot = [&](int px, int py) {
    if (px < 0 || py < 0 || px >= out.width || py >= out.height) return;
    uint8_t* p = out.rgba.data() + (static_cast<size_t>(py) * out.width + px) * 4;
    p[0] = r;
    p[1] = g;
    p[2] = b;
    p[3] = 255;
  };
  const int64_t left = box.x, top = box.y;
  // Both are inclusive: a box at 10 that is 5 wide has its right edge at 14.
  const int64_t right = left + box.w - 1, bottom = top + box.h - 1;
  // Only the part on the picture is walked, so even a huge box costs no more steps than the
  // picture is wide.
  for (int64_t px = std::max(left, int64_t{0}); px <= std::min(right, int64_t{out.width - 1}); ++px) {
    plot(static_cast<int>(px), box.y);
    // A bottom edge beyond the picture becomes out.height, which fits an int and which plot drops.
    plot(static_cast<int>(px), static_cast<int>(std::min(bottom, int64_t{out.height})));
  }
  for (int64_t py = std::max(top, int64_t{0}); py <= std::min(bottom, int64_t{out.height - 1}); ++py) {
    plot(box.x, static_cast<int>(py));
    plot(static_cast<int>(std::min(right, int64_t{out.width})), static_cast<int>(py));
  }
  if (!box.label.empty()) {
    // The text colour has red in its low byte, the reverse of box.rgb: 0x00FFFF turns into
    // 0xFFFF00.
    TextStyle style{kOverlayFont, 400, kOverlayTextSize, static_cast<uint32_t>(r | g << 8 | b << 16)};
    text_.draw(out, ClipRect{0, 0, out.width, out.height}, box.x + 2, box.y + kOverlayTextSize + 1, box.label,
               style);
  }
}

void Renderer::render(const Frame& frame, Rgba8Image& out, const RenderOptions& options) const {
  const size_t bytes = static_cast<size_t>(kPanelWidth) * kPanelHeight * 4;
  out.width = kPanelWidth;
  out.height = kPanelHeight;
  // A picture passed in again keeps its buffer; its old pixels are all overwritten by the copy or
  // the clearing below.
  if (out.rgba.size() != bytes) out.rgba.resize(bytes);
  /* A first element that is a panel-sized bitmap at the origin (the faceplate) is
     the cleared picture already, since its pure black is stored as (0, 0, 0, 0). */
  auto first = std::find_if(frame.elements.begin(), frame.elements.end(),
                            [](const FrameElement& e) { return !e.hidden; });
  const Sprite* base = nullptr;
  if (first != frame.elements.end() && first->x == 0 && first->y == 0 &&
      (first->kind == ElementKind::static_image || first->kind == ElementKind::icon))
    if (auto it = sprites_.find(first->bitmap);
        it != sprites_.end() && it->second.width == kPanelWidth && it->second.height == kPanelHeight)
      base = &it->second;
  if (base != nullptr)
    std::memcpy(out.rgba.data(), base->rgba.data(), bytes);
  else
    std::memset(out.rgba.data(), 0, bytes);
  // Starts after the faceplate when that was copied as the base; elements before it are hidden.
  // The order of the elements is the order of drawing, so later ones cover earlier ones.
  for (auto next = base != nullptr ? first + 1 : frame.elements.begin(); next != frame.elements.end();
       ++next) {
    const FrameElement& e = *next;
    if (e.hidden) continue;
    switch (e.kind) {
      case ElementKind::static_image:
      case ElementKind::icon:
        // An id without a sprite draws nothing and is no error.
        if (auto it = sprites_.find(e.bitmap); it != sprites_.end()) blit(it->second, e.x, e.y, out);
        break;
      case ElementKind::slider: {
        auto dx = slider_pixels(e.offset_x), dy = slider_pixels(e.offset_y);
        // One unusable offset drops the whole slider, not just that axis.
        if (!dx || !dy) break;
        if (auto it = sprites_.find(e.bitmap); it != sprites_.end())
          blit(it->second, int64_t{e.x} + *dx, int64_t{e.y} + *dy, out);
        break;
      }
      case ElementKind::string: draw_text(e, out); break;
    }
  }
  // Last, so that no element covers the outlines.
  if (options.overlay)
    for (const OverlayBox& box : options.boxes) draw_overlay(box, out);
}

Rgba8Image Renderer::render(const Frame& frame, const RenderOptions& options) const {
  Rgba8Image out;
  render(frame, out, options);
  return out;
}

// Wraps the page's state in a Frame to share the drawing above. With the overlay on but areas
// null, overlay_boxes is not called, so text boxes are left out as well.
void Renderer::render(const PageState& state, Rgba8Image& out) const {
  Frame frame;
  frame.gauge = state.gauge;
  frame.elements = state.elements;
  RenderOptions options;
  options.overlay = state.overlay;
  if (state.overlay && state.areas) options.boxes = overlay_boxes(frame, *state.areas);
  render(frame, out, options);
}

}  // namespace bench
