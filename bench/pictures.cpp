/*
** Rendering a session's frame to PNG.
*/
#include "bench/pictures.h"

#include "bench/png.h"
#include "bench/renderer.h"
#include "bench/session.h"

namespace bench {

// Draws the session's current frame with the module's bitmaps and writes it to the path as a PNG;
// with the overlay on, string elements get boxes labelled by their index and mouse areas get boxes
// labelled by their number.
void write_frame_png(Session& session, const std::string& path, bool overlay) {
  Renderer renderer(session.module().bitmaps());
  RenderOptions options;
  options.overlay = overlay;
  if (overlay) {
    const Frame& frame = session.host().frame();
    for (const FrameElement& e : frame.elements)
      if (e.kind == ElementKind::string)
        options.boxes.push_back({e.x, e.y, e.box_w, e.box_h, std::to_string(e.index), 0x00FFFF});
    for (const MouseArea& a : session.host().mouse_areas())
      options.boxes.push_back({a.box.x, a.box.y, a.box.w, a.box.h, std::to_string(a.number), 0xFF00FF});
  }
  write_png(path, renderer.render(session.host().frame(), options));
}

}  // namespace bench
