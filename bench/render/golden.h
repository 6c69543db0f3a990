/*
** Golden pictures: a picture compared with a PNG file exactly (size first, then
** every channel of every pixel, no tolerance). A mismatch leaves FILE.actual.png and
** FILE.diff.png beside the golden; an update rewrites the golden instead.
*/
#pragma once

#include <cstdint>
#include <string>

#include "bench/core/golden.h"
#include "bench/render/image.h"

namespace bench {

struct ImageDifference {
  bool same_size = true;
  uint64_t pixels = 0;            /* differing, when the sizes agree */
  int first_x = -1, first_y = -1; /* in reading order */
};

ImageDifference compare_images(const Rgba8Image& golden, const Rgba8Image& actual);

/* The actual picture dimmed, each differing pixel opaque red; as large as the
   larger of the two, where a pixel that only one of them has differs. */
Rgba8Image difference_image(const Rgba8Image& golden, const Rgba8Image& actual);

/* A missing or unreadable golden fails, unless `update`, which writes it (a new
   file renamed over the old, so that a golden is never half written). */
GoldenResult check_golden(const std::string& file, const Rgba8Image& actual, bool update);

}  // namespace bench
