/*
** Hit testing over a gauge's mouse table.
*/
#include "bench/core/mouse.h"

#include "bench/core/gauge_names.h"

namespace bench {

// One pass collects the children while tracking the current parent's origin. A null table gives an
// empty list.
std::vector<MouseArea> mouse_areas(const MOUSERECT* table, const char* gauge_name, size_t limit) {
  std::vector<MouseArea> out;
  if (table == nullptr) return out;
  std::string_view gauge = gauge_name != nullptr ? gauge_name : "";
  PIXPOINT origin{0, 0};
  for (size_t i = 0; i < limit && table[i].rect_type != kMouseEndOfTable; ++i) {
    const MOUSERECT& r = table[i];
    if (r.rect_type == kMouseParent) {
      // A new parent replaces the origin rather than adding to it. Under a parent at (10, 20), a
      // child at (5, 5) lands at (15, 25).
      origin = {r.relative_box.x, r.relative_box.y};
    } else if (r.rect_type == kMouseEndOfParent) {
      origin = {0, 0};
    } else if (r.rect_type == kMouseChild) {
      MouseArea a;
      a.number = static_cast<int>(out.size()) + 1;
      a.box = {origin.x + r.relative_box.x, origin.y + r.relative_box.y, r.relative_box.w, r.relative_box.h};
      a.cursor = r.cursor;
      a.flags = r.mouse_flags;
      a.function = r.mouse_function;
      out.push_back(a);
    }
  }
  // Names wait until the loop is done, because the lookup needs the final number of areas.
  const std::string_view names = named_if_areas_fit(gauge, out.size());
  for (MouseArea& a : out) a.name = area_name(names, a.number);
  return out;
}

std::optional<MouseArea> hit_test(const std::vector<MouseArea>& areas, int x, int y) {
  // Where boxes overlap, the first in table order wins. A box of zero width or height is never
  // hit.
  for (const MouseArea& a : areas)
    if (x >= a.box.x && x < a.box.x + a.box.w && y >= a.box.y && y < a.box.y + a.box.h) return a;
  return std::nullopt;
}

bool accepts(const MouseArea& area, MouseButton button) {
  return (area.flags & (button == MouseButton::left ? kMouseLeftSingle : kMouseRightSingle)) != 0;
}

// Tests other flag bits than accepts, so an area can take a press without repeating it.
bool repeats(const MouseArea& area, MouseButton button) {
  return (area.flags & (button == MouseButton::left ? kMouseLeftRepeat : kMouseRightRepeat)) != 0;
}

}  // namespace bench
