/*
** The page's bitmap table: the module's bitmaps packed (PackBits) when it is built,
** unpacked by the host into the table MorvaltineBitmaps before it reads them.
*/
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/bitmap_table.h"

struct PackedBitmap {
  uint32_t id;
  const uint8_t* packed;
  size_t packed_size;
  uint8_t* dib; /* where it unpacks to, dib_size bytes */
  size_t dib_size;
};

/* Ends with identifier 0. Written by pack_bitmaps. */
extern const PackedBitmap kPackedBitmaps[];

/* Unpacks every row into its place; false when one does not come out at its size. */
bool unpack_bitmaps(const PackedBitmap* rows);
