/*
** The simulator's screen drawn: the scene behind in one plain colour, then each
** window that is shown, in the layout's order, as its own view at its screen size
** (so Morvaltine is scaled once, straight from its picture). After the first
** drawing only what changed in the windows holding Morvaltine is composed again.
*/
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "bench/panelcfg/screen.h"
#include "bench/panelview/compose.h"

namespace bench::panelcfg {

class ScreenView {
 public:
  /* `background` gives a window's decoded bitmap, or null. */
  ScreenView(const Panel& panel, const ScreenLayout& layout,
             const std::function<const Rgba8Image*(const Window&)>& background, const GaugeImages* pictures);

  const Rgba8Image& draw(const Rgba8Image& gauge);

 private:
  struct Placed {
    ScreenWindow at;
    std::unique_ptr<WindowView> view;
    bool live = false; /* holds Morvaltine */
  };
  void compose(const ClipRect& clip);

  std::vector<Placed> windows_;
  Rgba8Image picture_;
  bool drawn_ = false;
};

}  // namespace bench::panelcfg
