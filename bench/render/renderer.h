/*
** The renderer: a Frame and the module's bitmaps into a 418 x 366 RGBA picture,
** drawn as the panel host draws them. Alpha is 0 wherever nothing was drawn.
*/
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench/base/gauge_size.h"
#include "bench/base/image.h"
#include "bench/core/frame.h"
#include "bench/core/mouse.h"
#include "bench/render/text_drawing.h"

namespace bench {

struct PageState;

/* One size and baseline for every text: 20-pixel em, baseline 19 rows below the top
   of the 26-pixel box. Digits then take rows 4 to 18 of the box, which keeps them
   inside every window of the faceplate, the tightest being the GS and MIN cells
   (rows 2 to 19 of their boxes) and the DME strips (rows 1 to 20); three digits
   (about 34 pixels) fit the GS cell and the gap between a DME label and its units. */
constexpr int kTextPixelSize = 20;
constexpr int kTextBaseline = 19;

/* A slider's offset in whole pixels: floor(offset + 0.5), halves rounded up. The
   pointer values 127 and -127 give offsets just inside +-45.5 and so +-45: the tip
   of CDI 1 at x 193 and 103, of CDI 2 at 384 and 294; 100 gives 35.83, so 36.
   None for an offset that is not finite (the element is then not drawn); larger
   offsets than the picture are held at +-100000. */
std::optional<int> slider_pixels(double offset);

/* Debugging aid: outlined rectangles with small labels, drawn over the panel. */
struct OverlayBox {
  int x = 0, y = 0, w = 0, h = 0;
  std::string label;
  uint32_t rgb = 0xFF00FF; /* 0x00RRGGBB */
};

struct RenderOptions {
  bool overlay = false;
  std::vector<OverlayBox> boxes;
};

/* What the overlay outlines for panel builders: every text box, numbered by its
   element, and every mouse area, numbered by its place in the mouse table. */
std::vector<OverlayBox> overlay_boxes(const Frame& frame, const std::vector<MouseArea>& areas);

/* Not thread-safe: rendering fills the glyph caches. Once every string, font and
   bitmap of a frame has been drawn, rendering allocates nothing. */
class Renderer {
 public:
  /* Bitmap identifier to DIB bytes (header, colour table, pixels). Pure black is
     transparent, every other colour opaque. Throws BenchError naming a bitmap that
     does not decode. */
  explicit Renderer(const std::map<uint32_t, std::vector<uint8_t>>& bitmaps);

  /* Elements in frame order, hidden ones skipped. A bitmap the module does not have
     draws nothing. `out` is resized to 418 x 366 when it is not that already. */
  void render(const Frame& frame, Rgba8Image& out, const RenderOptions& options = {}) const;
  Rgba8Image render(const Frame& frame, const RenderOptions& options = {}) const;

  bool has_bitmap(uint32_t id) const { return sprites_.count(id) != 0; }

  /* The picture a page shows of a page state: its display list, with the boxes of
     the mouse areas over it while the overlay is on. The server's /frame.png and the
     page's own core draw it so. */
  void render(const PageState& state, Rgba8Image& out) const;

 private:
  struct Run {
    int y = 0, x = 0, n = 0; /* n opaque pixels from (x, y) */
  };
  struct Sprite {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    std::vector<Run> runs;
  };

  void blit(const Sprite& sprite, int64_t x, int64_t y, Rgba8Image& out) const;
  void draw_text(const FrameElement& e, Rgba8Image& out) const;
  void draw_overlay(const OverlayBox& box, Rgba8Image& out) const;

  std::map<uint32_t, Sprite> sprites_;
  Typesetter text_;
};

}  // namespace bench
