/*
** Rendering a session's frame to PNG.
*/
#include "bench/render/pictures.h"

#include "bench/core/session.h"
#include "bench/render/png.h"
#include "bench/render/renderer.h"

namespace bench {

Rgba8Image render_frame(Session& session, bool overlay) {
  // Built anew for each call, so the session's bitmaps are all decoded again each time; a caller
  // drawing many frames does better to keep one Renderer.
  Renderer renderer(session.bitmaps());
  RenderOptions options;
  options.overlay = overlay;
  if (overlay) options.boxes = overlay_boxes(session.frame(), session.mouse_areas());
  return renderer.render(session.frame(), options);
}

void write_frame_png(Session& session, const std::string& path, bool overlay) {
  write_png(path, render_frame(session, overlay));
}

}  // namespace bench
