/*
** The screen composed from its windows' views.
*/
#include "bench/panelview/screen_view.h"

#include <algorithm>

#include "bench/base/error.h"

namespace bench::panelcfg {

namespace {

/* what stands behind the panel: the scene, as one plain colour */
constexpr uint8_t kScene[4] = {0x5A, 0x78, 0x96, 0xFF};

}  // namespace

// Makes one view per window that is shown, has a size and exists in the panel; the rest are
// skipped. The callback is given the panel's own window, the view the one fitted to the screen.
ScreenView::ScreenView(const Panel& panel, const ScreenLayout& layout,
                       const std::function<const Rgba8Image*(const Window&)>& background,
                       const GaugeImages* pictures) {
  if (layout.width <= 0 || layout.height <= 0 || layout.width > kMaxScreenUnits ||
      layout.height > kMaxScreenUnits)
    throw BenchError("the screen has no size to draw");
  picture_.width = layout.width;
  picture_.height = layout.height;
  picture_.rgba.resize(static_cast<size_t>(layout.width) * static_cast<size_t>(layout.height) * 4);
  for (const ScreenWindow& at : layout.windows) {
    const Window* w = panel.window(at.number);
    if (!at.shown || at.w <= 0 || at.h <= 0 || w == nullptr) continue;
    Window on_screen = window_on_screen(*w, at);
    Placed placed{
        at, std::make_unique<WindowView>(on_screen, background ? background(*w) : nullptr, pictures),
        std::any_of(w->gauges.begin(), w->gauges.end(), [](const GaugeLine& g) { return g.morvaltine; })};
    windows_.push_back(std::move(placed));
  }
}

// Lays the scene colour and then all windows over it again inside clip, so translucent parts do
// not build up. It reads each view's picture as it stands, so the views must be drawn first.
void ScreenView::compose(const ClipRect& clip) {
  const int x0 = std::max(clip.x0, 0), y0 = std::max(clip.y0, 0);
  const int x1 = std::min(clip.x1, picture_.width), y1 = std::min(clip.y1, picture_.height);
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      std::copy(kScene, kScene + 4, picture_.rgba.data() + (static_cast<size_t>(y) * picture_.width + x) * 4);
  for (Placed& p : windows_) draw_over(p.view->picture(), picture_, p.at.x, p.at.y, clip);
}

// Windows without Morvaltine are drawn only on the first call. All live views are updated before
// any composing, since windows may overlap.
const Rgba8Image& ScreenView::draw(const Rgba8Image& gauge) {
  for (Placed& p : windows_)
    if (!drawn_ || p.live) p.view->draw(gauge);
  if (!drawn_) {
    compose(ClipRect{0, 0, picture_.width, picture_.height});
    drawn_ = true;
    return picture_;
  }
  /* only what each live window's view changed, where it stands on the screen */
  for (const Placed& p : windows_) {
    // A window that is not live still reports its whole area from its single drawing, and without
    // this test would be composed again each frame.
    if (!p.live) continue;
    const ClipRect& c = p.view->changed();
    // Changes are in the view's coordinates: column 30 of a window at x = 100 is screen column
    // 130.
    if (c.x0 < c.x1 && c.y0 < c.y1)
      compose(ClipRect{p.at.x + c.x0, p.at.y + c.y0, p.at.x + c.x1, p.at.y + c.y1});
  }
  return picture_;
}

}  // namespace bench::panelcfg
