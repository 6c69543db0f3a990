/*
** Where Windows resources are absent, the module carries its bitmaps as a table:
** exported as MorvaltineBitmaps, one row per bitmap, ending with identifier 0.
** Each row holds the bytes a bitmap resource would hold: BITMAPINFOHEADER,
** colour table and pixels, without a file header.
*/
#ifndef MORVALTINE_HOST_BITMAP_TABLE_H
#define MORVALTINE_HOST_BITMAP_TABLE_H

#include <stdint.h>

extern "C" {
typedef struct MODULE_BITMAP {
  uint32_t id;
  uint32_t size;
  const uint8_t* dib;
} MODULE_BITMAP;
}

#define MODULE_BITMAP_TABLE_NAME "MorvaltineBitmaps"

/* Resource language of every bitmap: LANG_SPANISH, SUBLANG_SPANISH_MODERN. */
enum : uint16_t { kBitmapLanguage = 0x0C0A };

#endif
