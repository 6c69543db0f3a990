/*
** Contact sheet layout: cells in reading order, small bitmaps enlarged by whole
** pixels, captions in the art's own pixel font.
*/
#include "bench/render/contact_sheet.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "resources/dib.h"
#include "resources/pixel_font.h"

namespace bench {

namespace {

// Turns a map of DIBs into one RGBA picture in three passes: each bitmap is decoded and measured
// into a cell, the cells are placed on shelves, and then the pixels are drawn. The sheet's height
// is known only after placing, so the buffer is allocated between the second and third pass. A
// bitmap that fails to decode goes the same way, with a caption and no picture.
constexpr int kSheetWidth = 1280;
constexpr int kPad = 12;
constexpr int kLabelScale = 2;
constexpr int kChecker = 4;

struct Cell {
  uint32_t id = 0;
  bool ok = false;
  dib::Decoded image;
  int scale = 1;
  art::TextMask label;
  int width = 0, height = 0;
  int x = 0, y = 0;
};

// Writes one opaque pixel and ignores coordinates outside the image, so the drawing loops need no
// clipping against the sheet.
void put(Rgba8Image& img, int x, int y, uint8_t r, uint8_t g, uint8_t b) {
  if (x < 0 || y < 0 || x >= img.width || y >= img.height) return;
  uint8_t* p =
      &img.rgba[(static_cast<size_t>(y) * static_cast<size_t>(img.width) + static_cast<size_t>(x)) * 4];
  p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
}

std::string caption(uint32_t id, const Cell& c) {
  char buf[64];
  if (!c.ok)
    std::snprintf(buf, sizeof buf, "0x%04X BAD", static_cast<unsigned>(id));
  else
    std::snprintf(buf, sizeof buf, "0x%04X %dx%d", static_cast<unsigned>(id), c.image.width, c.image.height);
  return buf;
}

}  // namespace

Rgba8Image contact_sheet(const std::map<uint32_t, std::vector<uint8_t>>& dibs) {
  std::vector<Cell> cells;
  for (const auto& [id, bytes] : dibs) {
    Cell c;
    c.id = id;
    c.ok = dib::decode(bytes, c.image);
    // Enlargement aims at 160 pixels on the longer side: 32x20 gives 160 / 32 = 5, 16x16 gives 10
    // and is cut to 6, and 400x300 gives 0 and is raised to 1, so a large bitmap keeps its size.
    if (c.ok) c.scale = std::clamp(160 / std::max(c.image.width, c.image.height), 1, 6);
    c.label = art::render_text(caption(id, c), kLabelScale);
    int picture_w = c.ok ? c.image.width * c.scale : 0, picture_h = c.ok ? c.image.height * c.scale : 0;
    // At most 1256 pixels, the sheet less both margins; a wider picture or caption is cut off at
    // the right when drawn.
    c.width = std::min(std::max(picture_w, c.label.width), kSheetWidth - 2 * kPad);
    c.height = picture_h + 6 + c.label.height;
    cells.push_back(std::move(c));
  }

  /* Shelf packing in identifier order. */
  int x = kPad, y = kPad, shelf = 0;
  for (Cell& c : cells) {
    if (x > kPad && x + c.width > kSheetWidth - kPad) {
      x = kPad;
      y += shelf + kPad;
      shelf = 0;
    }
    c.x = x, c.y = y;
    x += c.width + kPad;
    shelf = std::max(shelf, c.height);
  }

  Rgba8Image sheet;
  sheet.width = kSheetWidth;
  // An empty map still gives a sheet, 12 + 0 + 12 = 24 pixels high.
  sheet.height = y + shelf + kPad;
  sheet.rgba.assign(static_cast<size_t>(sheet.width) * static_cast<size_t>(sheet.height) * 4, 0);
  for (int yy = 0; yy < sheet.height; ++yy)
    for (int xx = 0; xx < sheet.width; ++xx) put(sheet, xx, yy, 58, 60, 66);

  for (const Cell& c : cells) {
    if (c.ok) {
      int w = std::min(c.image.width * c.scale, c.width);
      for (int py = 0; py < c.image.height * c.scale; ++py)
        for (int px = 0; px < w; ++px) {
          dib::Rgb v = c.image.at(px / c.scale, py / c.scale);
          if (v == dib::Rgb{0, 0, 0}) {
            /* Undrawn: the checkerboard the host would show through. */
            uint8_t g = ((px / kChecker + py / kChecker) & 1) ? 200 : 150;
            put(sheet, c.x + px, c.y + py, g, g, g);
          } else {
            put(sheet, c.x + px, c.y + py, v.r, v.g, v.b);
          }
        }
    }
    int ly = c.y + (c.ok ? c.image.height * c.scale + 6 : 0);
    for (int py = 0; py < c.label.height; ++py)
      for (int px = 0; px < std::min(c.label.width, c.width); ++px)
        if (c.label.lit(px, py)) {
          if (c.ok)
            put(sheet, c.x + px, ly + py, 235, 235, 235);
          else
            put(sheet, c.x + px, ly + py, 255, 80, 64);
        }
  }
  return sheet;
}

}  // namespace bench
