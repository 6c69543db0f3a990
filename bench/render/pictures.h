/*
** Pictures of a session (native bench only): the frame as PNG, with the overlay of
** mouse areas and text boxes for panel builders, and the module's bitmaps.
*/
#pragma once

#include <string>

namespace bench {

class Session;

void write_frame_png(Session& session, const std::string& path, bool overlay);

}  // namespace bench
