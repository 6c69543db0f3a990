/*
** The 18 bitmaps of the gauge, drawn from code at build time: the identifiers
** and the DIB bytes (BITMAPINFOHEADER, 256-colour table, pixels) of each.
*/
#pragma once

#include <cstdint>
#include <vector>

namespace art {

/* The 18 identifiers, ascending. */
const std::vector<uint32_t>& bitmap_ids();

/* The bitmap under `id`, or empty for an identifier not in the set. */
std::vector<uint8_t> make_dib(uint32_t id);

}  // namespace art
