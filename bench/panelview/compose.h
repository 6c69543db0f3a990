/*
** A panel window drawn: its background stretched to the design size, each gauge
** in line order, Morvaltine as its rendered picture scaled into its box (area
** average when smaller, bilinear when larger), every other gauge an outlined,
** labelled box. A window without a bitmap is filled with its background_color=.
** Pure black is transparent throughout; what no layer covers stays alpha 0. The
** same code draws `panel --png` and the page's panel view.
*/
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench/base/image.h"
#include "bench/panelcfg/gauge_picture.h"
#include "bench/panelcfg/panel_cfg.h"
#include "bench/render/text_drawing.h"

namespace bench::panelcfg {

/* Resamples one picture to another size, per axis: area average where it shrinks,
   bilinear where it grows, a copy where it stays. Alpha is premultiplied while
   filtering; integer weights, so every build gives the same bytes. The tables are
   made once per pair of sizes, so scaling a frame allocates nothing. */
class Scaler {
 public:
  Scaler(int src_w, int src_h, int dst_w, int dst_h);
  void scale(const Rgba8Image& src, Rgba8Image& dst) const;
  /* Only the destination pixels in `region`; the rest of `dst` stays (it is drawn
     whole when it is not the destination's size yet). */
  void scale(const Rgba8Image& src, Rgba8Image& dst, const ClipRect& region) const;

 private:
  struct Tap {
    int index;
    uint32_t weight; /* of kOne */
  };
  struct Axis {
    std::vector<int> first; /* per destination pixel: its taps in `taps` from first[i] */
    std::vector<Tap> taps;
  };
  static Axis axis(int src, int dst);
  int src_w_, src_h_, dst_w_, dst_h_;
  Axis x_, y_;
  mutable std::vector<uint32_t> rows_; /* the horizontal pass, premultiplied */
};

Rgba8Image scale_image(const Rgba8Image& src, int w, int h);

class WindowView {
 public:
  /* `window` resolved, with a design size; `background` its decoded bitmap, or null;
     `pictures` the other gauges' own, drawn scaled into their boxes (the rest are
     labelled boxes). */
  WindowView(const Window& window, const Rgba8Image* background, const GaugeImages* pictures = nullptr);

  int width() const { return width_; }
  int height() const { return height_; }

  /* The window with `gauge` (418 x 366) in each Morvaltine box. After the first
     call only what changed in the gauge's picture is scaled and drawn again. */
  const Rgba8Image& draw(const Rgba8Image& gauge);
  /* what the last draw() returned, and the part of it that draw() changed */
  const Rgba8Image& picture() const { return picture_; }
  const ClipRect& changed() const { return changed_; }

 private:
  struct Layer {
    GaugeLine gauge;
    std::optional<Scaler> scaler; /* Morvaltine only */
    bool own = false;             /* another gauge drawn from its own picture */
    Rgba8Image scaled;            /* its picture in the box */
    ClipRect dirty{};             /* what this drawing changes of the window */
  };
  void redraw(const ClipRect& clip);
  ClipRect on_window(int64_t x, int64_t y, int64_t w, int64_t h) const;

  int width_ = 0, height_ = 0;
  Rgba8Image base_;    /* the background at the design size */
  Rgba8Image picture_; /* what draw() returns */
  Rgba8Image last_gauge_;
  std::vector<Layer> layers_;
  Typesetter text_;
  bool drawn_ = false;
  ClipRect changed_{};
};

/* `src` drawn over `dst` with its upper left at (x, y), only inside `clip`. */
void draw_over(const Rgba8Image& src, Rgba8Image& dst, int x, int y, const ClipRect& clip);

/* "gauge03 Other!Airspeed": how another gauge's box is labelled. */
std::string gauge_label(const GaugeLine& gauge);

}  // namespace bench::panelcfg
