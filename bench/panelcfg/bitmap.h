/*
** A panel's background bitmap (BMP, 8- or 24-bit and the other depths stb_image
** reads) decoded from its bytes into RGBA, pure black (0,0,0) transparent as the
** simulator shows it. Pure: the caller reads the file.
*/
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "bench/base/image.h"
#include "bench/base/result.h"

namespace bench::panelcfg {

/* Width and height without decoding the pixels, or why not: the bytes are no bitmap
   the bench reads, are cut short, or exceed kMaxDesignUnits a side. */
Result<std::pair<int, int>> bitmap_size(std::span<const uint8_t> bytes);

/* The pixels, or why not (as bitmap_size, or they do not decode). */
Result<Rgba8Image> decode_bitmap(std::span<const uint8_t> bytes);

}  // namespace bench::panelcfg
