/*
** The DME, MIN, GS and HDG readouts: holding between 0 and 999 after narrowing,
** the ground-speed scale, the unheld heading, and the DME line's choice of input.
*/
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "displays/callbacks.h"
#include "panel/element_tree.h"
#include "state/panel_state.h"
#include "tests/displays/guarded_text.h"
#include "tests/module/fake_host.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kTiny = std::numeric_limits<double>::denorm_min();
const double kTinyFloat = double(std::numeric_limits<float>::denorm_min());

/* How a readout gets its input: its own source variable, or the RadioVars record
   its line's mode selects (mode 0 here). */
struct Readout {
  const char* name;
  ELEMENT_STRING* element;
  STRING_CALLBACK callback;
  bool from_radio_vars;
  RadioVar distance;
  uint32_t capacity; /* what the text needs, terminator included: nothing goes past it */
};

const Readout kHeld[] = {
    {"nav1_dme", &nav1_dme_text, nav1_dme_text_cb, true, kNav1DmeDistance, 4},
    {"nav2_dme", &nav2_dme_text, nav2_dme_text_cb, true, kNav2DmeDistance, 4},
    {"min", &min_text, min_text_cb, false, kRadioVarCount, 4},
};
const Readout kGs = {"gs", &gs_text, gs_text_cb, false, kRadioVarCount, 4};
const Readout kHdg = {"hdg", &hdg_text, hdg_text_cb, false, kRadioVarCount, 8};

struct Shown {
  std::string text;
  double result;
  bool guard_intact;
};

Shown show(const Readout& r, double input) {
  fake::install_host();
  ELEMENT_STRING element = *r.element;
  GuardedText buffer(r.capacity);
  buffer.attach(element);
  if (r.from_radio_vars) {
    fake::set_radio_var(r.distance, input);
    element.source_var[0].var_value.d = 555.0; /* the element's own variable is not shown */
  } else {
    element.source_var[0].var_value.d = input;
  }
  double result = r.callback(&element);
  return {buffer.text(), result, buffer.guard_intact()};
}

struct Case {
  const char* name;
  double input;
  const char* text;
  double result; /* compared bit for bit: -0.0 differs from +0.0, NaN matches NaN */
};

void check(const Readout& r, const Case& c) {
  SCOPED_TRACE(testing::Message() << r.name << ": " << c.name);
  Shown s = show(r, c.input);
  EXPECT_EQ(s.text, c.text);
  EXPECT_TRUE(s.guard_intact);
  if (std::isnan(c.result)) {
    EXPECT_TRUE(std::isnan(s.result)) << s.result;
  } else {
    EXPECT_EQ(fake::bits(s.result), fake::bits(c.result)) << s.result << " vs " << c.result;
  }
}

/* An exact half is rounded away from zero, as the Windows runtime's formatter
   does in the simulator (glibc alone would take the even neighbour: 002 for 2.5). */
const Case kHeldCases[] = {
    {"7.6 rounds up", 7.6, "008", double(7.6f)},
    {"7.4 rounds down", 7.4, "007", double(7.4f)},
    {"zero", 0.0, "000", 0.0},
    {"998.7 shows 999 unheld", 998.7, "999", double(998.7f)},
    {"999.6 is held", 999.6, "999", 999.0},
    {"999 itself", 999.0, "999", 999.0},
    {"1500 is held", 1500.0, "999", 999.0},
    {"negative is held at 0", -3.0, "000", 0.0},
    {"not a number shows 000", kNaN, "000", 0.0},
    {"negative not a number", -kNaN, "000", 0.0},
    {"infinity is held", kInf, "999", 999.0},
    {"minus infinity is held", -kInf, "000", 0.0},
    {"negative zero shows 000 and returns +0", -0.0, "000", 0.0},
    {"tiny negative narrows to -0", -1e-50, "000", 0.0},
    {"-0.4 rounds to zero", -0.4, "000", 0.0},
    {"smallest subnormal narrows to 0", kTiny, "000", 0.0},
    {"smallest float subnormal kept", kTinyFloat, "000", kTinyFloat},
    {"1e39 overflows the float to infinity", 1e39, "999", 999.0},
    {"-1e39 overflows to minus infinity", -1e39, "000", 0.0},
    {"largest double", std::numeric_limits<double>::max(), "999", 999.0},
    {"just above 999 as a float", 999.00006103515625, "999", 999.0},
    {"halfway 2.5", 2.5, "003", 2.5},
    {"halfway 3.5", 3.5, "004", 3.5},
    {"halfway 0.5", 0.5, "001", 0.5},
    {"halfway 1.5", 1.5, "002", 1.5},
    {"halfway 9.5 carries", 9.5, "010", 9.5},
    {"halfway 99.5 carries", 99.5, "100", 99.5},
    {"halfway 998.5", 998.5, "999", 998.5},
    {"just below 2.5", 2.4999998, "002", double(2.4999998f)},
};

TEST(held_readout, values_are_narrowed_held_between_0_and_999_and_shown_in_three_digits) {
  for (const Readout& r : kHeld)
    for (const Case& c : kHeldCases) check(r, c);
}

const Case kGsCases[] = {
    {"10 m/s", 10.0, "019", 19.437999725341797}, /* 19.438 as a float */
    {"100 m/s is 194.38 kt", 100.0, "194", double(194.38f)},
    {"514 m/s is held (999.11)", 514.0, "999", 999.0},
    {"513.9 m/s is 998.9 unheld", 513.9, "999", 998.9188842773438},
    {"zero", 0.0, "000", 0.0},
    {"negative zero", -0.0, "000", 0.0},
    {"negative", -1.0, "000", 0.0},
    {"not a number", kNaN, "000", 0.0},
    {"infinity", kInf, "999", 999.0},
    {"minus infinity", -kInf, "000", 0.0},
    {"finite float whose product overflows", 3e38, "999", 999.0},
    {"negative float whose product overflows", -3e38, "000", 0.0},
    {"1e39", 1e39, "999", 999.0},
    {"smallest subnormal", kTiny, "000", 0.0},
    /* 1.9438 steps of the smallest float subnormal round to two */
    {"smallest float subnormal scaled", kTinyFloat, "000", 2 * kTinyFloat},
    /* the product rounded to 64 bits first; rounded straight to a float it would be
       1.9447017908096313 */
    {"product rounded once to a double", 1.0004639625549316, "002", 1.944701910018921},
    /* inputs whose product narrows to an exact half, shown away from zero */
    {"product exactly 0.5", 0.2572281062602997, "001", 0.5},
    {"product exactly 1.5", 0.7716843485832214, "002", 1.5},
    {"product exactly 2.5", 1.2861405611038208, "003", 2.5},
    {"product exactly 100.5", 51.702850341796875, "101", 100.5},
};

TEST(ground_speed_readout, is_scaled_to_knots_then_held) {
  for (const Case& c : kGsCases) check(kGs, c);
  /* the product is narrowed: 194.38 as a float, not as a double */
  Shown s = show(kGs, 100.0);
  EXPECT_EQ(double(float(s.result)), s.result);
  EXPECT_NEAR(s.result, 194.38, 1e-4);
}

const Case kHdgCases[] = {
    {"360", 360.0, "360", 360.0},
    {"359.6 rounds to 360", 359.6, "360", double(359.6f)},
    {"5", 5.0, "005", 5.0},
    {"-5 is not held", -5.0, "-05", -5.0},
    {"zero", 0.0, "000", 0.0},
    {"negative zero is formatted as is", -0.0, "-00", -0.0},
    {"smallest subnormal", kTiny, "000", 0.0},
    {"999.5 is a half, away from zero", 999.5, "1000", 999.5},
    {"2.5 is a half, away from zero", 2.5, "003", 2.5},
    {"-0.5 is a half, away from zero", -0.5, "-01", -0.5},
    {"-2.5 is a half, away from zero", -2.5, "-03", -2.5},
    {"-0.4 keeps its sign", -0.4, "-00", double(-0.4f)},
    {"4194304.5 is a half of seven digits", 4194304.5, "4194305", 4194304.5},
    {"1500", 1500.0, "1500", 1500.0},
    {"-99.5 is a half, away from zero", -99.5, "-100", -99.5},
    {"seven digits fit", 9999999.0, "9999999", 9999999.0},
    {"seven characters negative", -999999.0, "-999999", -999999.0},
    {"ten million is dashes", 1e7, "---", 1e7},
    {"9999999.5 narrows to ten million", 9999999.5, "---", 1e7},
    {"-999999.5 is dashes", -999999.5, "---", -999999.5},
    {"-1e7", -1e7, "---", -1e7},
    {"not a number", kNaN, "---", kNaN},
    {"infinity", kInf, "---", kInf},
    {"minus infinity", -kInf, "---", -kInf},
    {"1e39 narrows to infinity", 1e39, "---", kInf},
    {"largest double", std::numeric_limits<double>::max(), "---", kInf},
};

TEST(heading_readout, is_not_held_and_shows_dashes_where_it_would_not_fit) {
  for (const Case& c : kHdgCases) check(kHdg, c);
}

/* The record carries no capacity, so every callback keeps to what its own text
   needs whatever the value: the longest texts and those the formatter makes of
   values that are not numbers. */
TEST(numeric_readout, never_writes_past_its_own_capacity) {
  const Readout all[] = {kHeld[0], kHeld[1], kHeld[2], kGs, kHdg};
  for (const Readout& r : all) {
    for (double input : {5.0, -5.0, 1500.0, kNaN, -kNaN, kInf, -kInf, 1e7, -999999.0, 9999999.0, -1e300,
                         std::numeric_limits<double>::max()}) {
      SCOPED_TRACE(testing::Message() << r.name << " input " << input);
      Shown s = show(r, input);
      EXPECT_TRUE(s.guard_intact);
      EXPECT_NE(s.text, "<unterminated>");
    }
  }
}

struct DmeCase {
  const char* name;
  int32_t nav1_mode, nav2_mode;
  const char* nav1_text;
  const char* nav2_text;
};

/* Distinct values everywhere: 31 = 12, 32 = 345, 35 = 67, 36 = 890, and 555 in the
   elements' own source variables, which never show. */
const DmeCase kDmeCases[] = {
    {"both distance", 0, 0, "012", "067"},
    {"nav1 speed, nav2 distance", 1, 0, "345", "067"},
    {"nav1 distance, nav2 speed", 0, 1, "012", "890"},
    {"both speed", 1, 1, "345", "890"},
    {"any mode but 0 is speed", 2, -1, "345", "890"},
};

TEST(dme_readout, follows_its_line_mode_and_never_its_own_source_variable) {
  for (const DmeCase& c : kDmeCases) {
    SCOPED_TRACE(c.name);
    fake::install_host();
    fake::set_radio_var(kNav1DmeDistance, 12.0);
    fake::set_radio_var(kNav1DmeSpeed, 345.0);
    fake::set_radio_var(kNav2DmeDistance, 67.0);
    fake::set_radio_var(kNav2DmeSpeed, 890.0);
    panel_state.nav1_dme_mode = c.nav1_mode;
    panel_state.nav2_dme_mode = c.nav2_mode;
    ELEMENT_STRING line1 = nav1_dme_text, line2 = nav2_dme_text;
    GuardedText text1(4), text2(4);
    text1.attach(line1);
    text2.attach(line2);
    line1.source_var[0].var_value.d = 555.0;
    line2.source_var[0].var_value.d = 555.0;
    nav1_dme_text_cb(&line1);
    nav2_dme_text_cb(&line2);
    EXPECT_EQ(text1.text(), c.nav1_text);
    EXPECT_EQ(text2.text(), c.nav2_text);
  }
}

TEST(dme_readout, a_mode_change_shows_at_the_next_call_without_any_variable_change) {
  fake::install_host();
  fake::set_radio_var(kNav1DmeDistance, 12.0);
  fake::set_radio_var(kNav1DmeSpeed, 345.0);
  ELEMENT_STRING line = nav1_dme_text;
  GuardedText text(4);
  text.attach(line);
  nav1_dme_text_cb(&line);
  EXPECT_EQ(text.text(), "012");
  panel_state.nav1_dme_mode = 1;
  nav1_dme_text_cb(&line);
  EXPECT_EQ(text.text(), "345");
  panel_state.nav1_dme_mode = 0;
  nav1_dme_text_cb(&line);
  EXPECT_EQ(text.text(), "012");
}

TEST(dme_readout, reads_the_values_the_last_pre_update_left) {
  fake::install_host();
  fake::host.values[31] = 42.0;
  gauge_service_cb(0, 6, 0);
  fake::host.values[31] = 77.0; /* not yet refreshed */
  ELEMENT_STRING line = nav1_dme_text;
  GuardedText text(4);
  text.attach(line);
  nav1_dme_text_cb(&line);
  EXPECT_EQ(text.text(), "042");
  EXPECT_TRUE(fake::host.calls.size() == 10u);
}

}  // namespace
