/*
** The mouse table as data: its 29 entries in order, the kind, cursor and flags of
** each child by family, and boxes that stay on the faceplate without overlapping.
*/
#include "controls/mouse_map.h"

#include <gtest/gtest.h>

#include <set>

namespace {

constexpr int kFaceplateW = 418, kFaceplateH = 366;
// Children in this range are the knob halves. The first number also sets the parity by which the
// cursor test tells upper halves from lower ones.
constexpr int kKnobAreaFirst = 10, kKnobAreaLast = 25; /* 1-based child numbers */

// Entry 0 is the parent, so child n is entry n and needs no offset.
const MOUSERECT& child(int number) { return mouse_map[number]; }

bool is_knob_area(int number) { return number >= kKnobAreaFirst && number <= kKnobAreaLast; }

// Strict comparisons let boxes touch: one at x 10 with width 30 covers 10 to 39, and a neighbour
// starting at 40 does not overlap it.
bool overlap(const PIXBOX& a, const PIXBOX& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

TEST(mouse_map, is_a_parent_26_children_and_the_two_ends) {
  // Asserted and not just expected, since the lines below index as far as entry 28.
  ASSERT_EQ(kMouseMapEntries, 29);
  EXPECT_EQ(mouse_map[0].rect_type, kMouseParent);
  for (int n = 1; n <= 26; ++n) EXPECT_EQ(child(n).rect_type, kMouseChild) << "child " << n;
  EXPECT_EQ(mouse_map[27].rect_type, kMouseEndOfParent);
  EXPECT_EQ(mouse_map[28].rect_type, kMouseEndOfTable);
}

TEST(mouse_map, structural_entries_are_empty) {
  for (int i : {0, 27, 28}) {
    const MOUSERECT& r = mouse_map[i];
    EXPECT_EQ(r.relative_box.x, 0) << i;
    EXPECT_EQ(r.relative_box.y, 0) << i;
    EXPECT_EQ(r.relative_box.w, 0) << i;
    EXPECT_EQ(r.relative_box.h, 0) << i;
    EXPECT_EQ(r.cursor, kCursorNone) << i;
    EXPECT_EQ(r.help_id, 0u) << i;
    EXPECT_EQ(r.mouse_flags, 0u) << i;
    EXPECT_EQ(r.event_id, 0u) << i;
    EXPECT_EQ(r.mouse_function, nullptr) << i;
    EXPECT_EQ(r.api_data, nullptr) << i;
  }
}

// With no event id or data in a child, its function is the one thing left to act. The set drops
// duplicates, so a size of 26 proves that no two children share a function.
TEST(mouse_map, children_act_only_through_their_own_function) {
  std::set<MOUSE_FUNCTION> functions;
  for (int n = 1; n <= 26; ++n) {
    const MOUSERECT& r = child(n);
    EXPECT_EQ(r.help_id, 0u) << "child " << n;
    EXPECT_EQ(r.event_id, 0u) << "child " << n;
    EXPECT_EQ(r.api_data, nullptr) << "child " << n;
    ASSERT_NE(r.mouse_function, nullptr) << "child " << n;
    functions.insert(r.mouse_function);
  }
  EXPECT_EQ(functions.size(), 26u);
}

TEST(mouse_map, knob_areas_repeat_with_up_and_down_cursors_and_buttons_click_with_the_hand) {
  for (int n = 1; n <= 26; ++n) {
    const MOUSERECT& r = child(n);
    if (is_knob_area(n)) {
      // A knob area has the buttons' 0x20000000 and one more bit, 0x00200000.
      EXPECT_EQ(r.mouse_flags, 0x20200000u) << "child " << n;
      /* the areas come in halves, upper then lower */
      EXPECT_EQ(r.cursor, (n - kKnobAreaFirst) % 2 == 0 ? kCursorUp : kCursorDown) << "child " << n;
    } else {
      EXPECT_EQ(r.mouse_flags, 0x20000000u) << "child " << n;
      EXPECT_EQ(r.cursor, kCursorHand) << "child " << n;
    }
    // Ties the literal values above to the named right-button flags, neither of which may be set.
    EXPECT_EQ(r.mouse_flags & (kMouseRightSingle | kMouseRightRepeat), 0u) << "child " << n;
  }
}

TEST(mouse_map, boxes_lie_on_the_faceplate_and_never_overlap) {
  for (int n = 1; n <= 26; ++n) {
    const PIXBOX& b = child(n).relative_box;
    EXPECT_GT(b.w, 0) << "child " << n;
    EXPECT_GT(b.h, 0) << "child " << n;
    EXPECT_GE(b.x, 0) << "child " << n;
    EXPECT_GE(b.y, 0) << "child " << n;
    // x + w is one past the last column, so a box that reaches the edge may equal the width.
    EXPECT_LE(b.x + b.w, kFaceplateW) << "child " << n;
    EXPECT_LE(b.y + b.h, kFaceplateH) << "child " << n;
    // Starting at n + 1 tests each pair once and never a box against itself.
    for (int m = n + 1; m <= 26; ++m)
      EXPECT_FALSE(overlap(b, child(m).relative_box)) << "children " << n << " and " << m;
  }
}

}  // namespace
