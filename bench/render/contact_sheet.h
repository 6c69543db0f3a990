/*
** The contact sheet: every bitmap of a set on one picture, labelled with its
** identifier and size, pure black shown as a checkerboard.
*/
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "bench/base/image.h"

namespace bench {

/* Bitmaps by identifier, as DIB bytes. One that does not decode gets a cell saying so. */
Rgba8Image contact_sheet(const std::map<uint32_t, std::vector<uint8_t>>& dibs);

}  // namespace bench
