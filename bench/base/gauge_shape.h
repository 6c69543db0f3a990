/*
** The gauge's own size and its shape rule: what the renderer draws, what a panel
** line gives when it names no size, and the height a width alone keeps.
*/
#pragma once

#include <cstdint>

#include "bench/base/gauge_size.h"

namespace bench {

/* The height that keeps 418 x 366 at `width`: rounded, halves up, at least 1. */
constexpr int gauge_height_for_width(int width) {
  const int64_t h = (int64_t{width} * kPanelHeight * 2 + kPanelWidth) / (2 * int64_t{kPanelWidth});
  return h < 1 ? 1 : static_cast<int>(h);
}

}  // namespace bench
