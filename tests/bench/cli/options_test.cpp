/*
** The command line's values: --set ID=VALUE and --click X,Y[,right][,hold=N].
*/
#include <gtest/gtest.h>

#include "bench/base/error.h"
#include "bench/cli/commands.h"

// Each row varies the optional fields after X,Y. With none given the button is left and hold is 1,
// and "hold=7,right" shows that the two may come in either order. A negative coordinate is
// accepted.
TEST(click_option, accepted_forms) {
  struct Case {
    const char* text;
    int x, y;
    bench::MouseButton button;
    int hold;
  } cases[] = {
      {"25,22", 25, 22, bench::MouseButton::left, 1},
      {"-3,400,right", -3, 400, bench::MouseButton::right, 1},
      {"1,2,hold=7,right", 1, 2, bench::MouseButton::right, 7},
  };
  for (const Case& c : cases) {
    auto o = bench::parse_click_option(c.text);
    EXPECT_EQ(o.x, c.x) << c.text;
    EXPECT_EQ(o.y, c.y) << c.text;
    EXPECT_EQ(o.button, c.button) << c.text;
    EXPECT_EQ(o.hold, c.hold) << c.text;
  }
}

// An empty field counts as a field, so a trailing comma is refused rather than ignored.
// Unprintable input is quoted in escaped form, so ESC appears as \x1b in the message.
TEST(click_option, every_field_is_checked_and_none_given_twice) {
  struct Case {
    const char* text;
    const char* says;
  } cases[] = {
      {"1,2,", "unexpected ''"},
      {"1,2,,right", "unexpected ''"},
      {",1,2", "--click takes X,Y"},
      {"1", "--click takes X,Y"},
      {"1, 2", "--click takes X,Y"},
      {"1,2,right,right", "right given twice"},
      {"1,2,hold=3,hold=4", "hold given twice"},
      {"1,2,hold=0", "unexpected 'hold=0'"},
      {"1,2,hold=3x", "unexpected 'hold=3x'"},
      {"1,2,left", "unexpected 'left'"},
      {"1,2,\x1b[2J", "unexpected '\\x1b[2J'"},
      {"99999999999,2", "--click takes X,Y"},
  };
  for (const Case& c : cases) {
    // ADD_FAILURE records the failure and carries on, so one accepted text does not hide the rows
    // after it.
    try {
      bench::parse_click_option(c.text);
      ADD_FAILURE() << "accepted " << c.text;
    } catch (const bench::BenchError& e) {
      EXPECT_EQ(e.exit_status(), 2);
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
}

// 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold; it is refused rather
// than rounded to its neighbour.
TEST(set_option, refused_like_the_scenario_and_the_server_refuse_them) {
  struct Case {
    const char* text;
    const char* says;
  } cases[] = {
      {"81", "--set takes ID=VALUE"},
      {"x=1", "'x' is not a variable identifier"},
      {"999=5", "unknown variable 999"},
      {"81=", "'' is not a number"},
      {"81=1e999", "beyond the range of a 64-bit float"},
      {"81=9007199254740993", "has no exact 64-bit float"},
      {"81=\x1b", "'\\x1b' is not a number"},
  };
  for (const Case& c : cases) {
    try {
      bench::parse_set_option(c.text);
      ADD_FAILURE() << "accepted " << c.text;
    } catch (const bench::BenchError& e) {
      EXPECT_EQ(e.exit_status(), 2);
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
  // The frequency is stored as BCD without its leading 1: 118.25 becomes the digits 18 25, hence
  // 0x1825.
  EXPECT_EQ(bench::parse_set_option("23=118.25").value, 0x1825);
}
