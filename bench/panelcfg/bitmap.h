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

namespace bench::panelcfg {

/* Width and height without decoding the pixels; none (and *why) when the bytes are
   no bitmap the bench reads, are cut short, or exceed kMaxDesignUnits a side. */
std::optional<std::pair<int, int>> bitmap_size(std::span<const uint8_t> bytes, std::string* why);

std::optional<Rgba8Image> decode_bitmap(std::span<const uint8_t> bytes, std::string* why);

}  // namespace bench::panelcfg
