/*
** The session journal on its own: values written so that they parse back to the
** same bits, frames merged, and a full journal that says so.
*/
#include "bench/core/journal.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>

#include "bench/base/error.h"
#include "bench/core/scenario.h"

using bench::Journal;
using Op = bench::ScenarioCommand::Op;

namespace {

// kCom1Standby takes whole numbers from 0 to 4294967295 and refuses fractions, negatives, NaN and
// infinity. kHeading takes those as well, so the two ids need different cases below.
constexpr uint32_t kCom1Standby = 617, kHeading = 81, kGroundSpeed = 832;

/* The lines after the header comment. */
std::string body(const Journal& j) {
  // Copies the text line by line and drops the comments, so the tests can compare exact commands
  // whatever the header says.
  std::string text = j.text(), out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, end - start);
    // rfind with position 0 looks at the start of the line only, so a # further along would not
    // drop it. The newline is put back only where the text had one, so a missing last newline
    // shows up in the comparisons.
    if (line.rfind("#", 0) != 0) out += line + (end == std::string::npos ? "" : "\n");
    // Must come before the next start is computed: npos + 1 wraps to 0 and the loop would begin
    // again without end.
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

}  // namespace

TEST(journal, every_value_parses_back_to_the_same_bits) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    uint32_t id;
    double value;
  } cases[] = {
      {kCom1Standby, 0x2150},
      {kCom1Standby, 0},
      {kCom1Standby, 121},          /* raw, not megahertz */
      {kCom1Standby, 4294967295.0}, /* the widest 32 bits */
      {kCom1Standby, -0.0},
      {kHeading, 275},
      {kHeading, 0.1},
      {kHeading, 1.0 / 3.0},
      {kHeading, -123456.789e-300},
      {kHeading, 4.9406564584124654e-324}, /* the smallest subnormal */
      {kHeading, std::numeric_limits<double>::max()},
      {kHeading, 9007199254740993.0}, /* beyond an exact integer: a decimal */
      {kHeading, 1e17},
      {kHeading, -0.0},
      {kHeading, 0.0},
      {kHeading, nan},
      {kHeading, -nan},
      {kHeading, inf},
      {kHeading, -inf},
      {kGroundSpeed, 2.5}, /* scenarios take catalogue variables only */
  };
  for (const Case& c : cases) {
    Journal j;
    j.set(c.id, c.value);
    auto commands = bench::parse_scenario(j.text(), "j.scn");
    // Stops the test here if the count is wrong, since commands[0] is read next.
    ASSERT_EQ(commands.size(), 1u) << j.text();
    EXPECT_EQ(commands[0].op, Op::set);
    EXPECT_EQ(commands[0].id, c.id);
    // Compared as 64-bit patterns because == on doubles would fail a NaN against itself and let
    // -0.0 pass for 0.0.
    EXPECT_EQ(std::bit_cast<uint64_t>(commands[0].value), std::bit_cast<uint64_t>(c.value))
        << "id " << c.id << ": " << body(j);
  }
}

TEST(journal, a_frequency_no_line_can_give_is_refused) {
  // 121.5 has a fraction and 4294967296 is one past the widest 32-bit value; the table above shows
  // 4294967295 still accepted.
  for (double v : {-1.0, 121.5, 4294967296.0, std::numeric_limits<double>::infinity(),
                   std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_FALSE(bench::exact_value_text(kCom1Standby, v)) << v;
    Journal j;
    EXPECT_THROW(j.set(kCom1Standby, v), bench::BenchError) << v;
  }
}

// Frames are summed until another step comes: 1 and 3 become "frame 4", while the 9 after the
// press starts a line of its own. Defaults are left unwritten: the left button has no word and a
// click held for 1 frame has no "hold".
TEST(journal, steps_are_written_in_order_with_consecutive_frames_merged) {
  Journal j;
  j.frames(1);
  j.frames(3);
  j.press(20, 20, bench::MouseButton::left);
  j.frames(9);
  j.release();
  j.press(-5, 300, bench::MouseButton::right);
  j.click(28, 95, bench::MouseButton::right, 1);
  j.click(55, 20, bench::MouseButton::left, 3);
  j.notify(10);
  j.frames(2);
  EXPECT_EQ(body(j),
            "frame 4\npress 20 20\nframe 9\nrelease\npress -5 300 right\nclick 28 95 right\n"
            "click 55 20 hold 3\nnotify 10\nframe 2\n");
  EXPECT_FALSE(j.full());
  EXPECT_NO_THROW(bench::parse_scenario(j.text(), "j.scn"));
}

// Going back from the end, leave_out_input passes over frames and releases and takes out the last
// other step. Its position counts from 1 over the journal's commands, and 0 means nothing was
// taken.
TEST(journal, the_input_before_a_crash_is_left_out_and_what_followed_it_stays) {
  using bench::MouseButton;
  struct Case {
    const char* what;
    std::function<void(Journal&)> steps;
    const char* kept; /* the body after leave_out_input */
    const char* line; /* what it took out */
    size_t step;      /* and where it was */
  } cases[] = {
      {"a change, then the frame it crashed",
       [](Journal& j) {
         // The set is the second command, after "frame 4". Once it is gone the two frame lines
         // stay apart and are not merged into "frame 5".
         j.frames(4);
         j.set(kHeading, 13);
         j.frames(1);
       },
       "frame 4\nframe 1\n", "set 81 13", 2},
      {"a press that crashed in its own call",
       [](Journal& j) {
         j.frames(2);
         j.press(5, 5, MouseButton::right);
       },
       "frame 2\n", "press 5 5 right", 2},
      {"a release after the press stays, so nothing is left held",
       [](Journal& j) {
         // The release is the last input here, yet the set at step 2 is taken. Dropping the
         // release would leave the press held for the rest of a replay.
         j.press(5, 5, MouseButton::left);
         j.set(kHeading, 13);
         j.release();
         j.frames(3);
       },
       "press 5 5\nrelease\nframe 3\n", "set 81 13", 2},
      {"only the last input",
       [](Journal& j) {
         // Of the two inputs only the click, at step 2, goes; the earlier set remains in the
         // journal.
         j.set(kHeading, 12);
         j.click(28, 95, MouseButton::left, 3);
         j.frames(1);
       },
       "set 81 12\nframe 1\n", "click 28 95 hold 3", 2},
      {"a notification", [](Journal& j) { j.notify(10); }, "", "notify 10", 1},
      {"frames only: nothing to leave out", [](Journal& j) { j.frames(7); }, "frame 7\n", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Journal j;
    c.steps(j);
    Journal::LeftOut out = j.leave_out_input();
    EXPECT_EQ(body(j), c.kept);
    EXPECT_EQ(out.line, c.line);
    EXPECT_EQ(out.step, c.step);
    EXPECT_NO_THROW(bench::parse_scenario(j.text(), "j.scn"));
    /* once: a second call takes nothing more */
    EXPECT_EQ(j.leave_out_input().step, 0u);
    EXPECT_EQ(body(j), c.kept);
  }
}

TEST(journal, what_a_crashed_replay_left_to_run_follows_the_recorded_lines_unless_full) {
  Journal j;
  j.set(kHeading, 12);
  j.frames(3); /* pending: written before the rest */
  // The three pending frames must be written out before this text is added, or the rest would run
  // three frames too early.
  j.keep_unreplayed("set 81 40\nframe 9\n");
  EXPECT_EQ(body(j), "set 81 12\nframe 3\nset 81 40\nframe 9\n");
  EXPECT_NO_THROW(bench::parse_scenario(j.text(), "j.scn"));
  j.clear();
  EXPECT_EQ(body(j), "") << "a reset forgets it";

  /* after a gap the rest would replay onto the wrong state: it is not kept */
  Journal full(16);
  // "press 100 200" with its newline is 14 bytes, so the first press fits in 16 and the second
  // marks the journal full.
  for (int i = 0; i < 4; ++i) full.press(100, 200, bench::MouseButton::left);
  full.keep_unreplayed("set 81 40\n");
  EXPECT_TRUE(full.full());
  EXPECT_EQ(full.text().find("set 81 40"), std::string::npos) << full.text();
}

TEST(journal, long_runs_of_frames_split_at_what_one_command_takes) {
  Journal j;
  j.frames(250001);
  auto commands = bench::parse_scenario(j.text(), "j.scn");
  uint64_t total = 0;
  // The sum catches frames lost or doubled at a split; the count of commands shows that each line
  // but the last is filled to the limit.
  for (const auto& c : commands) {
    ASSERT_EQ(c.op, Op::frame);
    total += static_cast<uint64_t>(c.count);
  }
  EXPECT_EQ(total, 250001u);
  EXPECT_EQ(commands.size(), 8u); /* 7 of 32,400 frames and one of 23,201 */
}

TEST(journal, a_full_journal_keeps_what_fits_counts_the_rest_and_says_so) {
  // "frame 5" takes 8 bytes and each press 14, so four presses bring it to 8 + 56 = 64 and the
  // other sixteen are not recorded.
  Journal j(64);
  j.frames(5);
  for (int i = 0; i < 20; ++i) j.press(100, 200, bench::MouseButton::left);
  j.frames(7);
  j.release();
  EXPECT_TRUE(j.full());
  EXPECT_LE(j.bytes(), 64u);
  // The 5 frames recorded before the limit was reached are not counted as lost, only the 7 after
  // it.
  EXPECT_EQ(j.lost_frames(), 7u);
  EXPECT_GT(j.lost_changes(), 0u);
  std::string text = j.text();
  EXPECT_NE(text.find("# JOURNAL FULL at 64 bytes: 7 frames and " + std::to_string(j.lost_changes()) +
                      " other steps after this line were not recorded"),
            std::string::npos)
      << text;
  /* what it kept is still a scenario, starting with the frames */
  auto commands = bench::parse_scenario(text, "j.scn");
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands[0].op, Op::frame);
  EXPECT_EQ(commands[0].count, 5);
  // The last command is a press, so the later frames and release were not added behind the gap.
  EXPECT_EQ(commands.back().op, Op::press);

  // Clearing ends the full state and empties the journal but keeps the limit it was built with.
  j.clear();
  EXPECT_FALSE(j.full());
  EXPECT_EQ(body(j), "");
  EXPECT_EQ(j.limit_bytes(), 64u);

  /* a line that fills it to the last byte, its newline counted, fits; the next does not */
  Journal exact(14);
  exact.press(100, 200, bench::MouseButton::left);
  EXPECT_FALSE(exact.full());
  EXPECT_EQ(body(exact), "press 100 200\n");
  exact.release();
  EXPECT_TRUE(exact.full());
  // With one byte too few the whole line is refused and none of it is written, so bytes stays 0.
  Journal one_short(13);
  one_short.press(100, 200, bench::MouseButton::left);
  EXPECT_TRUE(one_short.full());
  EXPECT_EQ(one_short.bytes(), 0u);
}

TEST(journal, a_full_journal_at_the_default_limit_is_still_a_scenario_run_takes) {
  Journal j;
  j.frames(1);
  while (!j.full()) {
    j.press(417, 365, bench::MouseButton::right);
    // A frame run between presses gives each round two lines, and 32399 is within the 32400 that
    // one command takes, so it is not split.
    j.frames(32399);
  }
  j.frames(32400 * 3 + 5);
  std::string text = j.text();
  // Measured on the whole text, with its comments and the note that it is full, because a
  // scenario's size limit counts those too.
  EXPECT_LE(text.size(), bench::kMaxScenarioBytes);
  EXPECT_NO_THROW(bench::parse_scenario(text, "full.scn"));
}
