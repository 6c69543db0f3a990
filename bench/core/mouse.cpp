/*
** Hit testing over a gauge's mouse table.
*/
#include "bench/core/mouse.h"

#include <cstring>

namespace bench {

namespace {

/* ORDER mouse_map: the controls of the gauge "Morvaltine", by child number. */
// clang-format off
const char* const kMorvaltineAreas[] = {
    "com1_transfer", "power_switch",   "nav1_transfer",  "com2_transfer",  "nav2_transfer",
    "dme1",          "knt1",           "dme2",           "knt2",           "com1_whole_inc",
    "com1_whole_dec", "com1_fract_inc", "com1_fract_dec", "com2_whole_inc", "com2_whole_dec",
    "com2_fract_inc", "com2_fract_dec", "nav1_whole_inc", "nav1_whole_dec", "nav1_fract_inc",
    "nav1_fract_dec", "nav2_whole_inc", "nav2_whole_dec", "nav2_fract_inc", "nav2_fract_dec",
    "centre_button",
};
// clang-format on

}  // namespace

std::vector<MouseArea> mouse_areas(const MOUSERECT* table, const char* gauge_name, size_t limit) {
  std::vector<MouseArea> out;
  if (table == nullptr) return out;
  bool known = gauge_name != nullptr && std::strcmp(gauge_name, "Morvaltine") == 0;
  PIXPOINT origin{0, 0};
  for (size_t i = 0; i < limit && table[i].rect_type != kMouseEndOfTable; ++i) {
    const MOUSERECT& r = table[i];
    if (r.rect_type == kMouseParent) {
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
      if (known && out.size() < std::size(kMorvaltineAreas)) a.name = kMorvaltineAreas[out.size()];
      out.push_back(a);
    }
  }
  return out;
}

std::optional<MouseArea> hit_test(const std::vector<MouseArea>& areas, int x, int y) {
  for (const MouseArea& a : areas)
    if (x >= a.box.x && x < a.box.x + a.box.w && y >= a.box.y && y < a.box.y + a.box.h) return a;
  return std::nullopt;
}

bool accepts(const MouseArea& area, MouseButton button) {
  return (area.flags & (button == MouseButton::left ? kMouseLeftSingle : kMouseRightSingle)) != 0;
}

bool repeats(const MouseArea& area, MouseButton button) {
  return (area.flags & (button == MouseButton::left ? kMouseLeftRepeat : kMouseRightRepeat)) != 0;
}

}  // namespace bench
