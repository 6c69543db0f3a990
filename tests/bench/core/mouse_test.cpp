/*
** Mouse delivery over a made-up table: children placed from their parent's
** origin, the end of a parent, and the inclusive edges of the hit test.
*/
#include "bench/core/mouse.h"

#include <gtest/gtest.h>

namespace {

// Fills the callback slot of the child entries; no expectation here depends on its result.
int32_t HOST_CALL nothing(uint32_t, uint32_t) { return 0; }

/* Two parents away from (0, 0): each child's box is relative to its parent. */
const MOUSERECT kTable[] = {
    {.rect_type = kMouseParent, .relative_box = {100, 50, 0, 0}},
    {.rect_type = kMouseChild,
     .relative_box = {10, 20, 5, 4},
     .mouse_flags = kMouseLeftSingle,
     .mouse_function = nothing},
    {.rect_type = kMouseEndOfParent},
    {.rect_type = kMouseChild,
     .relative_box = {10, 20, 5, 4},
     .mouse_flags = kMouseLeftSingle,
     .mouse_function = nothing},
    {.rect_type = kMouseParent, .relative_box = {-7, 300, 0, 0}},
    {.rect_type = kMouseChild,
     .relative_box = {30, 1, 2, 2},
     .mouse_flags = kMouseLeftSingle,
     .mouse_function = nothing},
    {.rect_type = kMouseEndOfParent},
    {.rect_type = kMouseEndOfTable},
};

// Areas are numbered from 1 over the children alone, in table order. The third child starts at -7
// + 30 = 23 and 300 + 1 = 301, while the second, placed after an end of parent, keeps its own (10,
// 20).
TEST(mouse_areas, children_lie_at_their_parent_origin_plus_their_own_box) {
  auto areas = bench::mouse_areas(kTable, "Test");
  ASSERT_EQ(areas.size(), 3u);
  struct Want {
    int x, y, w, h;
  } want[] = {{110, 70, 5, 4}, {10, 20, 5, 4}, {23, 301, 2, 2}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i + 1);
    EXPECT_EQ(areas[i].number, static_cast<int>(i) + 1);
    EXPECT_EQ(areas[i].box.x, want[i].x);
    EXPECT_EQ(areas[i].box.y, want[i].y);
    EXPECT_EQ(areas[i].box.w, want[i].w);
    EXPECT_EQ(areas[i].box.h, want[i].h);
    EXPECT_TRUE(areas[i].name.empty()) << "names only for the gauge the bench knows";
  }
}

// A box reaches from x to x + w - 1. Area 1 is 5 wide and 4 high from (110, 70), so (114, 73) is
// its last pixel and 115 or 74 already misses. The press at (30, 1) fits the third child's unmoved
// box and must miss, which shows that the parent's origin was applied.
TEST(mouse_areas, a_press_hits_the_moved_box_from_its_first_to_its_last_pixel) {
  auto areas = bench::mouse_areas(kTable, "Test");
  struct Press {
    int x, y, area;
  } presses[] = {
      {110, 70, 1}, {114, 73, 1}, {109, 70, 0}, {115, 73, 0}, {110, 74, 0}, {10, 20, 2},
      {14, 23, 2},  {23, 301, 3}, {24, 302, 3}, {25, 302, 0}, {30, 1, 0},   {22, 301, 0},
  };
  for (const Press& p : presses) {
    SCOPED_TRACE(testing::Message() << p.x << ", " << p.y);
    auto hit = bench::hit_test(areas, p.x, p.y);
    // Numbers start at 1, so 0 can stand for a miss.
    EXPECT_EQ(hit ? hit->number : 0, p.area);
  }
}

}  // namespace
