/*
** What the page may ask of a session, as both back ends check it: a press inside
** the gauge's picture, a scenario that runs without files.
*/
#include "bench/core/page_api.h"

#include <gtest/gtest.h>

#include <cstdint>

// The picture is 418 by 366, so the last accepted pixel is (417, 365). The x axis is checked
// first: with both coordinates out of range the refusal names 'x'. The value 1 << 32 has 32 zero
// low bits and would pass as 0 if it were narrowed before the check.
TEST(page_api, a_press_is_taken_inside_the_picture_and_refused_outside_naming_the_axis) {
  struct Case {
    int64_t x, y;
    const char* refused; /* null: taken */
  } cases[] = {
      {0, 0, nullptr},
      {417, 365, nullptr},
      {418, 0, "'x' out of the panel (0..417)"},
      {-1, 0, "'x' out of the panel (0..417)"},
      {0, 366, "'y' out of the panel (0..365)"},
      {0, -1, "'y' out of the panel (0..365)"},
      {INT64_MAX, INT64_MIN, "'x' out of the panel (0..417)"},
      {int64_t(1) << 32, 0, "'x' out of the panel (0..417)"}, /* not cut to an int */
  };
  for (const Case& c : cases) {
    auto checked = bench::check_press(c.x, c.y, bench::MouseButton::right);
    if (c.refused == nullptr) {
      // Stops the test here on a refusal, since the next line dereferences the result.
      ASSERT_TRUE(checked) << c.x << "," << c.y;
      auto press = std::get<bench::Press>(*checked);
      EXPECT_EQ(press.x, c.x);
      EXPECT_EQ(press.y, c.y);
      EXPECT_EQ(press.button, bench::MouseButton::right);
    } else {
      ASSERT_FALSE(checked) << c.x << "," << c.y;
      EXPECT_EQ(checked.why().status, 400);
      EXPECT_EQ(checked.why().reason, c.refused);
    }
  }
}

// The last id is 4294967377, whose low 32 bits are 81, an id other tests set as a variable. The
// check has to run on the full 64 bits, and the refusal has to print them all.
TEST(page_api, a_variable_must_be_one_of_the_catalogue_whatever_its_width) {
  for (uint64_t id : {uint64_t(0), uint64_t(999), uint64_t(1) << 32 | 81}) {
    auto checked = bench::check_variable(id, "1");
    ASSERT_FALSE(checked) << id;
    EXPECT_EQ(checked.why().reason, "unknown variable " + std::to_string(id));
  }
}

TEST(page_api, a_scenario_is_its_commands_or_the_reason_named_as_the_page_names_it) {
  EXPECT_EQ(bench::prepare_scenario("frame 2\nclick 20 20\n")->size(), 2u);
  struct Case {
    const char* text;
    const char* name;
    const char* says;
  } cases[] = {
      {"frame\nfly 3\n", "scenario", "scenario:2: "},
      {"# nothing\n", "tune.scn", "tune.scn: no commands"},
      {"frame\npng out.png\n", "scenario", "scenario:2: png names a file"},
      {"expect png golden.png\n", "scenario", "scenario:1: expect png names a file"},
  };
  for (const Case& c : cases) {
    auto prepared = bench::prepare_scenario(c.text, c.name);
    ASSERT_FALSE(prepared) << c.text;
    // rfind from position 0 is a starts-with test, so text after the listed prefix may change
    // freely. An error tied to a line reads name:line:, one about the whole text has the name
    // alone.
    EXPECT_EQ(prepared.why().reason.rfind(c.says, 0), 0u) << prepared.why().reason;
  }
}
