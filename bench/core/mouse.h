/*
** Mouse delivery, pure logic: the areas of a gauge's mouse table and the hit test
** over them.
*/
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/gauge_interface.h"

namespace bench {

enum class MouseButton { left, right };

struct MouseArea {
  int number = 0; /* 1-based among the children, in table order */
  PIXBOX box{};   /* in gauge pixels */
  int32_t cursor = 0;
  uint32_t flags = 0;
  MOUSE_FUNCTION function = nullptr;
  std::string name; /* the control, where the bench knows the gauge */
};

/* The children of the table in order, their boxes moved by their parent's origin.
   Stops at the end-of-table entry or after `limit` entries. */
std::vector<MouseArea> mouse_areas(const MOUSERECT* table, const char* gauge_name, size_t limit = 1024);

/* The area under (x, y): a box holds x..x+w-1, y..y+h-1. None in a gap. */
std::optional<MouseArea> hit_test(const std::vector<MouseArea>& areas, int x, int y);

/* Whether a press of `button` calls the area, and whether holding it repeats. */
bool accepts(const MouseArea& area, MouseButton button);
bool repeats(const MouseArea& area, MouseButton button);

struct ClickResult {
  int x = 0;
  int y = 0;
  MouseButton button = MouseButton::left;
  int area = 0; /* 0: no area under the press */
  std::string name;
  int calls = 0; /* how often the area's function was called */
};

}  // namespace bench
