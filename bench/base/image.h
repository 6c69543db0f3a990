/*
** An RGBA picture, 8 bits a channel, rows top-down: what the renderer and the
** contact sheet produce and the PNG writer takes.
*/
#pragma once

#include <cstdint>
#include <vector>

namespace bench {

struct Rgba8Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba; /* width × height × 4, alpha 0 where nothing was drawn */
};

}  // namespace bench
