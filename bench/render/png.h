/*
** PNG files of rendered pictures: RGBA, 8 bits a channel, no time or text chunks,
** so that the same picture always gives the same bytes.
*/
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "bench/render/image.h"

namespace bench {

/* Throws BenchError when the picture's size and pixel count disagree. */
std::vector<uint8_t> encode_png(const Rgba8Image& image);

/* Throws BenchError, naming the path, when the file cannot be written. */
void write_png(const std::string& path, const Rgba8Image& image);

/* Any PNG, converted to RGBA 8-bit. Throws BenchError on bytes that are not a PNG. */
Rgba8Image decode_png(std::span<const uint8_t> bytes);

}  // namespace bench
