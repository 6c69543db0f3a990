/*
** PNG files of rendered pictures: RGBA, 8 bits a channel, no time or text chunks,
** so that the same picture always gives the same bytes.
*/
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "bench/base/image.h"

namespace bench {

/* Throws BenchError when the picture's size and pixel count disagree. */
std::vector<uint8_t> encode_png(const Rgba8Image& image);

/* Writes a new file and renames it over `path` (replace_file): a symlink standing
   there is replaced, never written through. Throws BenchError, naming the path, when
   the file cannot be written. */
void write_png(const std::string& path, const Rgba8Image& image);

struct PngSize {
  uint32_t width = 0, height = 0;
};
/* The size a PNG declares in its header, read without decoding a pixel. Throws
   BenchError on bytes that are not a PNG. */
PngSize png_size(std::span<const uint8_t> bytes);

/* The largest side decode_png takes unless told otherwise: a picture of 1 GiB. */
inline constexpr uint32_t kMaxPngSide = 16384;

/* Any PNG, converted to RGBA 8-bit. Throws BenchError on bytes that are not a PNG and
   on one that declares a side above `max_side`, before anything is allocated. */
Rgba8Image decode_png(std::span<const uint8_t> bytes, uint32_t max_side = kMaxPngSide);

}  // namespace bench
