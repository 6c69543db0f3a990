/*
** Rendering a session's frame to PNG.
*/
#include "bench/render/pictures.h"

#include "bench/core/session.h"
#include "bench/render/png.h"
#include "bench/render/renderer.h"

namespace bench {

void write_frame_png(Session& session, const std::string& path, bool overlay) {
  Renderer renderer(session.module().bitmaps());
  RenderOptions options;
  options.overlay = overlay;
  if (overlay) options.boxes = overlay_boxes(session.host().frame(), session.host().mouse_areas());
  write_png(path, renderer.render(session.host().frame(), options));
}

}  // namespace bench
