/*
** Golden pictures: a picture compared with a PNG file exactly (size first, then
** every channel of every pixel, no tolerance). A mismatch leaves FILE.actual.png and
** FILE.diff.png beside the golden; an update rewrites the golden instead.
*/
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "bench/base/image.h"
#include "bench/core/golden_result.h"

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

/* A golden is a regular file of at most kMaxGoldenBytes that declares at most
   kMaxGoldenSide pixels a side: the panel's picture is 418 x 366 and a few dozen KiB,
   and these bounds still hold any picture the bench draws, stored uncompressed. */
inline constexpr size_t kMaxGoldenBytes = size_t(32) << 20;
inline constexpr uint32_t kMaxGoldenSide = 2048;

/* A missing golden, or one that is not a PNG, fails, unless `update`, which writes it
   (a new file renamed over the old, so that a golden is never half written nor a
   symlink written through); so does a mismatch, which leaves FILE.actual.png and
   FILE.diff.png (or says why it could not). Throws BenchError (exit status 2) for a
   golden that is not a regular file, is larger than kMaxGoldenBytes, declares more
   than kMaxGoldenSide a side (unless `update`), or cannot be written. */
GoldenResult check_golden(const std::string& file, const Rgba8Image& actual, bool update);

}  // namespace bench
