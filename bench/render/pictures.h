/*
** Pictures of a session (native bench only): the frame as PNG, with the overlay of
** mouse areas and text boxes for panel builders, and the module's bitmaps.
*/
#pragma once

#include <string>

#include "bench/base/image.h"

namespace bench {

class Session;

/* The session's current frame as the panel draws it. */
Rgba8Image render_frame(Session& session, bool overlay);
void write_frame_png(Session& session, const std::string& path, bool overlay);

}  // namespace bench
