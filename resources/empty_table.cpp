/*
 * Exports a MorvaltineBitmaps table that holds only the closing row.
 */
#include "host/bitmap_table.h"
extern "C" __attribute__((visibility("default"))) const MODULE_BITMAP MorvaltineBitmaps[] = {{0, 0, nullptr}};
