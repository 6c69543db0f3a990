/*
** Glyphs and layout of the pixel font. Every glyph's first and last columns and
** its top and bottom rows hold ink, which is what makes fitted text meet its box.
*/
#include "resources/pixel_font.h"

#include <algorithm>
#include <cstring>

namespace art {

namespace {

struct Glyph {
  char c;
  const char* rows[5];
};

constexpr Glyph kGlyphs[] = {
    {'A', {".X.", "X.X", "XXX", "X.X", "X.X"}},
    {'B', {"XX.", "X.X", "XX.", "X.X", "XX."}},
    {'C', {".XX", "X..", "X..", "X..", ".XX"}},
    {'D', {"XX.", "X.X", "X.X", "X.X", "XX."}},
    {'E', {"XXX", "X..", "XX.", "X..", "XXX"}},
    {'F', {"XXX", "X..", "XX.", "X..", "X.."}},
    {'G', {".XX", "X..", "X.X", "X.X", ".XX"}},
    {'H', {"X.X", "X.X", "XXX", "X.X", "X.X"}},
    {'I', {"XXX", ".X.", ".X.", ".X.", "XXX"}},
    {'J', {"..X", "..X", "..X", "X.X", ".X."}},
    {'K', {"X.X", "XX.", "X..", "XX.", "X.X"}},
    {'L', {"X..", "X..", "X..", "X..", "XXX"}},
    {'M', {"X...X", "XX.XX", "X.X.X", "X...X", "X...X"}},
    {'N', {"X...X", "XX..X", "X.X.X", "X..XX", "X...X"}},
    {'O', {".X.", "X.X", "X.X", "X.X", ".X."}},
    {'P', {"XX.", "X.X", "XX.", "X..", "X.."}},
    {'Q', {".X.", "X.X", "X.X", "XX.", ".XX"}},
    {'R', {"XX.", "X.X", "XX.", "X.X", "X.X"}},
    {'S', {".XX", "X..", ".X.", "..X", "XX."}},
    {'T', {"XXX", ".X.", ".X.", ".X.", ".X."}},
    {'U', {"X.X", "X.X", "X.X", "X.X", "XXX"}},
    {'V', {"X.X", "X.X", "X.X", "X.X", ".X."}},
    {'W', {"X...X", "X...X", "X.X.X", "XX.XX", "X...X"}},
    {'X', {"X.X", "X.X", ".X.", "X.X", "X.X"}},
    {'Y', {"X.X", "X.X", ".X.", ".X.", ".X."}},
    {'Z', {"XXX", "..X", ".X.", "X..", "XXX"}},
    {'0', {"XXX", "X.X", "X.X", "X.X", "XXX"}},
    {'1', {".X.", "XX.", ".X.", ".X.", "XXX"}},
    {'2', {"XX.", "..X", ".X.", "X..", "XXX"}},
    {'3', {"XX.", "..X", ".X.", "..X", "XX."}},
    {'4', {"X.X", "X.X", "XXX", "..X", "..X"}},
    {'5', {"XXX", "X..", "XX.", "..X", "XX."}},
    {'6', {".XX", "X..", "XXX", "X.X", "XXX"}},
    {'7', {"XXX", "..X", "..X", ".X.", ".X."}},
    {'8', {"XXX", "X.X", "XXX", "X.X", "XXX"}},
    {'9', {"XXX", "X.X", "XXX", "..X", "XX."}},
    {'-', {"...", "...", "XXX", "...", "..."}},
    {'/', {"..X", "..X", ".X.", "X..", "X.."}},
    {'.', {".", ".", ".", ".", "X"}},
    {':', {".", "X", ".", "X", "."}},
    {'x', {"...", "...", "X.X", ".X.", "X.X"}},
    {'?', {"XX.", "..X", ".X.", "...", ".X."}},
};

const Glyph& glyph(char c) {
  for (const Glyph& g : kGlyphs)
    if (g.c == c) return g;
  return kGlyphs[std::size(kGlyphs) - 1];
}

int glyph_width(const Glyph& g) { return static_cast<int>(std::strlen(g.rows[0])); }

/* One horizontal grid cell of a laid-out string. */
enum class Kind { Stem, Inner, Gap, Space };
struct Cell {
  Kind kind;
  const Glyph* g = nullptr;
  int col = 0;
  int width = 0;
};

std::vector<Cell> cells_of(std::string_view text) {
  std::vector<Cell> cells;
  bool after_glyph = false;
  for (char c : text) {
    if (c == ' ') {
      cells.push_back({Kind::Space});
      after_glyph = false;
      continue;
    }
    if (after_glyph) cells.push_back({Kind::Gap});
    const Glyph& g = glyph(c);
    for (int col = 0; col < glyph_width(g); ++col) {
      int lit = 0;
      for (const char* row : g.rows) lit += row[col] == 'X';
      /* Columns carrying a vertical stroke keep the full stroke width; the rest may be narrower. */
      cells.push_back({lit >= 3 ? Kind::Stem : Kind::Inner, &g, col});
    }
    after_glyph = true;
  }
  /* Spaces at the ends would leave the box edges unlit. */
  while (!cells.empty() && cells.back().kind == Kind::Space) cells.pop_back();
  while (!cells.empty() && cells.front().kind == Kind::Space) cells.erase(cells.begin());
  return cells;
}

/* Raises the cells of `kind` that are below `target` by one pixel each, spread evenly
   along the string while `slack` lasts. */
void grow(std::vector<Cell>& cells, Kind kind, int target, int& slack) {
  std::vector<size_t> want;
  for (size_t i = 0; i < cells.size(); ++i)
    if (cells[i].kind == kind && cells[i].width < target) want.push_back(i);
  if (want.empty() || slack <= 0) return;
  size_t n = want.size(), take = std::min(n, static_cast<size_t>(slack));
  for (size_t j = 0; j < take; ++j) cells[want[(2 * j + 1) * n / (2 * take)]].width += 1;
  slack -= static_cast<int>(take);
}

int min_width(Kind kind, int stroke) {
  switch (kind) {
    case Kind::Stem: return stroke;
    case Kind::Inner: return std::max(1, stroke - 1);
    case Kind::Gap: return 1;
    case Kind::Space: return 2 * stroke + 1; /* always wider than the letter spacing */
  }
  return 1;
}

/* Row heights: the three bar rows (0, 2, 4) take the stroke, the two between share
   the rest, the lower one getting the odd pixel. */
std::vector<int> row_heights(int height, int stroke) {
  int bar = std::max(1, std::min(stroke, (height - 2) / 3));
  if (height < 5) bar = 1;
  int rest = std::max(0, height - 3 * bar);
  int upper = rest / 2;
  return {bar, upper, bar, rest - upper, bar};
}

TextMask paint(const std::vector<Cell>& cells, const std::vector<int>& rows, int width, int height) {
  TextMask m;
  m.width = std::max(width, 0);
  m.height = std::max(height, 0);
  m.on.assign(static_cast<size_t>(m.width) * static_cast<size_t>(m.height), 0);
  int x = 0;
  for (const Cell& c : cells) {
    if (c.g) {
      int y = 0;
      for (int r = 0; r < 5; ++r) {
        if (c.g->rows[r][c.col] == 'X')
          for (int yy = y; yy < y + rows[static_cast<size_t>(r)] && yy < m.height; ++yy)
            for (int xx = x; xx < x + c.width && xx < m.width; ++xx)
              m.on[static_cast<size_t>(yy) * static_cast<size_t>(m.width) + static_cast<size_t>(xx)] = 1;
        y += rows[static_cast<size_t>(r)];
      }
    }
    x += c.width;
  }
  return m;
}

}  // namespace

bool font_has(char c) { return c == ' ' || glyph(c).c == c; }

TextMask render_text(std::string_view text, int scale) {
  scale = std::clamp(scale, 1, 64);
  std::vector<Cell> cells = cells_of(text);
  int width = 0;
  for (Cell& c : cells) {
    c.width = c.kind == Kind::Space ? 2 * scale : scale;
    width += c.width;
  }
  return paint(cells, std::vector<int>(5, scale), width, 5 * scale);
}

TextMask render_text_fit(std::string_view text, int width, int height) {
  std::vector<Cell> cells = cells_of(text);
  int stroke = std::max(1, (height + 2) / 5);
  auto needed = [&](int s) {
    int w = 0;
    for (const Cell& c : cells) w += min_width(c.kind, s);
    return w;
  };
  while (stroke > 1 && needed(stroke) > width) --stroke;
  int slack = width - needed(stroke);
  for (Cell& c : cells) c.width = min_width(c.kind, stroke);
  if (slack > 0) {
    grow(cells, Kind::Inner, stroke, slack);
    grow(cells, Kind::Gap, stroke, slack);
    grow(cells, Kind::Space, 3 * stroke, slack);
    /* Beyond that, widen letters and open the spacing in turn, so neither runs away. */
    for (int t = 1; slack > 0 && t < 4096; ++t) {
      grow(cells, Kind::Gap, stroke + t, slack);
      grow(cells, Kind::Space, 3 * stroke + 2 * t, slack);
      grow(cells, Kind::Space, 3 * stroke + 2 * t, slack);
      grow(cells, Kind::Inner, stroke + t, slack);
      if (t % 2 == 0) grow(cells, Kind::Stem, stroke + t / 2, slack);
    }
  }
  return paint(cells, row_heights(height, stroke), width, height);
}

}  // namespace art
