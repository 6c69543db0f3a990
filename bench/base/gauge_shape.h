/*
** The gauge's shape rule: the height a width alone keeps, for a panel line that
** names a width only, the edit that writes one and the page that drags one.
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
