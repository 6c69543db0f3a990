/*
** The hold-repeat schedule, frame by frame, against the frames worked out by hand:
** the press's own call, repeats after frames 9, 13, 17, 21, ... of the hold, and a
** hold that nothing releases lapsing after 540 frames (30 s), 133 repeats in all.
*/
#include "bench/core/hold_repeat.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

/* the frames of a hold (counted from 1 after the press) after which the area repeats */
std::vector<int> repeats(bench::HoldRepeat& hold, int frames) {
  std::vector<int> at;
  for (int frame = 1; frame <= frames; ++frame)
    if (hold.tick()) at.push_back(frame);
  return at;
}

}  // namespace

TEST(hold_repeat, repeats_after_nine_frames_then_every_four_until_release) {
  bench::HoldRepeat hold;
  hold.press(true);
  EXPECT_EQ(repeats(hold, 24), (std::vector<int>{9, 13, 17, 21}));
  hold.release();
  EXPECT_FALSE(hold.held());
  EXPECT_EQ(repeats(hold, 50), std::vector<int>{});
}

TEST(hold_repeat, a_new_press_starts_the_delay_again) {
  bench::HoldRepeat hold;
  hold.press(true);
  EXPECT_EQ(repeats(hold, 11), (std::vector<int>{9}));
  hold.press(true);
  EXPECT_EQ(repeats(hold, 14), (std::vector<int>{9, 13}));
}

TEST(hold_repeat, a_plain_area_never_repeats) {
  bench::HoldRepeat hold;
  hold.press(false);
  EXPECT_FALSE(hold.held());
  EXPECT_EQ(repeats(hold, 50), std::vector<int>{});
}

TEST(hold_repeat, a_forgotten_hold_lapses_after_thirty_seconds) {
  bench::HoldRepeat hold;
  hold.press(true);
  std::vector<int> at = repeats(hold, 540);
  ASSERT_EQ(at.size(), 133u);
  EXPECT_EQ(at.front(), 9);
  EXPECT_EQ(at.back(), 537);
  EXPECT_TRUE(hold.held()); /* still held at frame 540 */
  EXPECT_FALSE(hold.tick());
  EXPECT_FALSE(hold.held()); /* gone at 541 */
  EXPECT_EQ(repeats(hold, 100), std::vector<int>{});
}
