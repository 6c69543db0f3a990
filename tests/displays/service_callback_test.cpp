/*
** gauge_service_cb against a fake host: the first-draw initialisation, the power
** rule of the pre-update, the refresh of RadioVars, and the ignored notifications.
*/
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <vector>

#include "state/panel_state.h"
#include "tests/module/fake_host.h"

namespace {

/* Read before any test runs: the state as the module is loaded. */
const PanelState state_at_load = panel_state;
// Copies rather than references: the tests write panel_state and call a callback that refreshes
// radio_vars, so all_state_is_zero_at_load needs values saved earlier to give the same answer in
// whatever order the tests run.
const RadioVars vars_at_load = radio_vars;

// Gathers the four fields of panel_state in one comparable value, so that a single EXPECT_EQ
// checks them together. The braces in kCases follow this field order.
struct State {
  int32_t power_on, nav1_dme_mode, nav2_dme_mode, initialized;
  // Compares member by member, so a field added here is compared too, but now() and operator<<
  // have to be extended by hand.
  bool operator==(const State&) const = default;
};
// GoogleTest finds this operator through the namespace of State and uses it to print a failed
// comparison; without it the message would show raw bytes.
std::ostream& operator<<(std::ostream& out, const State& s) {
  return out << "{power " << s.power_on << ", nav1 " << s.nav1_dme_mode << ", nav2 " << s.nav2_dme_mode
             << ", initialized " << s.initialized << "}";
}
// The braces fill State by position. All four fields are int32_t, so two swapped here would still
// compile and would be reported as a wrong state.
State now() {
  return {panel_state.power_on, panel_state.nav1_dme_mode, panel_state.nav2_dme_mode,
          panel_state.initialized};
}

// NaN compares unequal to zero, so a plain "== 0.0" test in the callback would leave the power on;
// the NaN cases expect it off.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// The smallest positive double: not zero, but it becomes zero when narrowed to float, which would
// switch the power off where the case expects it to stay on.
constexpr double kTiny = std::numeric_limits<double>::denorm_min();

struct Step {
  uint32_t notification;
  double var_773; /* what the host serves for variable 773 */
  State after;
};

// The state in before is written once; the steps then run on without a reset, each starting from
// what the last one left. In "power returns only by the user" the draw gives power 1, 773 at 0
// drops it to 0, and neither 773 at 1 nor a second draw raises it again.
struct Case {
  const char* name;
  State before;
  std::vector<Step> steps;
};

/* {power, nav1 mode, nav2 mode, initialized}. Modes of 1 before the first draw show
   that the initialisation writes them rather than trusting the load-time zeros. */
const Case kCases[] = {
    {"first draw switches on and sets distance", {0, 1, 1, 0}, {{10, 1.0, {1, 0, 0, 1}}}},
    {"first draw from the load state", {0, 0, 0, 0}, {{10, 1.0, {1, 0, 0, 1}}}},
    {"second draw keeps modes the user set", {1, 1, 0, 1}, {{10, 1.0, {1, 1, 0, 1}}}},
    {"second draw keeps power the user switched off", {0, 0, 1, 1}, {{10, 1.0, {0, 0, 1, 1}}}},
    {"773 at 0 switches off", {1, 1, 0, 1}, {{6, 0.0, {0, 1, 0, 1}}}},
    {"773 at -0 switches off", {1, 0, 1, 1}, {{6, -0.0, {0, 0, 1, 1}}}},
    {"773 not a number switches off", {1, 1, 1, 1}, {{6, kNaN, {0, 1, 1, 1}}}},
    {"773 negative NaN switches off", {1, 0, 0, 1}, {{6, -kNaN, {0, 0, 0, 1}}}},
    {"773 at 0.5 leaves on", {1, 1, 0, 1}, {{6, 0.5, {1, 1, 0, 1}}}},
    {"773 at 0.5 leaves off", {0, 1, 0, 1}, {{6, 0.5, {0, 1, 0, 1}}}},
    {"773 at 1 leaves on", {1, 0, 0, 1}, {{6, 1.0, {1, 0, 0, 1}}}},
    {"773 at 1 never switches on", {0, 0, 0, 1}, {{6, 1.0, {0, 0, 0, 1}}}},
    {"773 negative leaves on", {1, 0, 0, 1}, {{6, -1.0, {1, 0, 0, 1}}}},
    {"773 infinite leaves on", {1, 0, 0, 1}, {{6, kInf, {1, 0, 0, 1}}}},
    {"773 minus infinite leaves on", {1, 0, 0, 1}, {{6, -kInf, {1, 0, 0, 1}}}},
    {"773 smallest subnormal leaves on", {1, 0, 0, 1}, {{6, kTiny, {1, 0, 0, 1}}}},
    {"773 negative subnormal leaves on", {1, 0, 0, 1}, {{6, -kTiny, {1, 0, 0, 1}}}},
    {"pre-update before first draw, draw, pre-update",
     {0, 0, 0, 0},
     {{6, 0.0, {0, 0, 0, 0}}, {10, 0.0, {1, 0, 0, 1}}, {6, 0.0, {0, 0, 0, 1}}}},
    {"power returns only by the user",
     {0, 0, 0, 0},
     {{10, 1.0, {1, 0, 0, 1}}, {6, 0.0, {0, 0, 0, 1}}, {6, 1.0, {0, 0, 0, 1}}, {10, 1.0, {0, 0, 0, 1}}}},
    {"pre-update with power on, then draws",
     {0, 0, 0, 0},
     {{6, 1.0, {0, 0, 0, 0}}, {10, 1.0, {1, 0, 0, 1}}, {6, 1.0, {1, 0, 0, 1}}}},
};

TEST(service_callback, initialization_and_power_rules) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    fake::install_host();
    // Written after install_host, so that nothing the installation does to the state can replace
    // the case's starting point.
    panel_state = {c.before.power_on, c.before.nav1_dme_mode, c.before.nav2_dme_mode, c.before.initialized};
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      SCOPED_TRACE(testing::Message() << "step " << i << ", notification " << s.notification);
      fake::host.values[773] = s.var_773;
      // Cleared at each step, so the count below belongs to one notification instead of adding up
      // over the case.
      fake::host.calls.clear();
      gauge_service_cb(0, s.notification, 0);
      EXPECT_EQ(now(), s.after);
      // A pre-update looks up ten variables even before the first draw, when it must leave the
      // power alone; a draw looks up none.
      EXPECT_EQ(fake::host.calls.size(), s.notification == 6 ? 10u : 0u);
    }
  }
}

TEST(service_callback, all_state_is_zero_at_load) {
  EXPECT_EQ(state_at_load.power_on, 0);
  EXPECT_EQ(state_at_load.nav1_dme_mode, 0);
  EXPECT_EQ(state_at_load.nav2_dme_mode, 0);
  EXPECT_EQ(state_at_load.initialized, 0);
  // Written out in table order instead of being taken from the module, so a reordered or changed
  // id shows up as a mismatch.
  const uint32_t ids[kRadioVarCount] = {874, 875, 876, 49, 58, 32, 31, 36, 35, 773};
  for (int i = 0; i < kRadioVarCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(vars_at_load.var[i].id, ids[i]);
    EXPECT_EQ(vars_at_load.var[i].var_ptr, nullptr);
    EXPECT_EQ(vars_at_load.var[i].var_type, 0u);
    EXPECT_EQ(vars_at_load.var[i].var_value.d, 0.0);
    EXPECT_EQ(vars_at_load.var[i].var_old.d, 0.0);
  }
}

TEST(service_callback, pre_update_refreshes_the_ten_variables_in_table_order) {
  fake::install_host();
  const uint32_t ids[kRadioVarCount] = {874, 875, 876, 49, 58, 32, 31, 36, 35, 773};
  // Gives each variable its own value, from 100.25 for 874 to 109.25 for 773, so two swapped
  // entries cannot pass. The quarter is exact in binary and would be lost by a conversion to
  // integer.
  for (int i = 0; i < kRadioVarCount; ++i) fake::host.values[ids[i]] = 100.0 + i + 0.25;
  gauge_service_cb(0, 6, 0);
  std::vector<fake::Call> expected;
  for (uint32_t id : ids) expected.push_back({"lookup_var", nullptr, id});
  EXPECT_EQ(fake::host.calls, expected);
  for (int i = 0; i < kRadioVarCount; ++i) {
    SCOPED_TRACE(ids[i]);
    EXPECT_EQ(radio_vars.var[i].id, ids[i]);
    // The cast relies on the RadioVar enumerators being the table positions, counted from 0.
    EXPECT_EQ(radio_var(static_cast<RadioVar>(i)), 100.0 + i + 0.25);
  }
}

TEST(service_callback, every_pre_update_refreshes_again_before_and_after_the_first_draw) {
  fake::install_host();
  fake::host.values[31] = 5.0;
  gauge_service_cb(0, 6, 0);
  EXPECT_EQ(radio_var(kNav1DmeDistance), 5.0);
  gauge_service_cb(0, 10, 0);
  fake::host.values[31] = 6.0;
  gauge_service_cb(0, 6, 0);
  EXPECT_EQ(radio_var(kNav1DmeDistance), 6.0);
  // Ten lookups for each of the two pre-updates; the calls are not cleared in between, so a lookup
  // made by the draw would show here too.
  EXPECT_EQ(fake::host.calls.size(), 20u);
}

TEST(service_callback, other_notifications_touch_no_state_and_call_no_service) {
  // Besides the neighbours of 6 and 10, the list has numbers that end in them: 0x106 and 0x10A
  // would match if only the low byte were compared, and 0x80000006 if the top bit were dropped.
  const uint32_t ignored[] = {0,  1,  2,  3,  4,     5,     7,          8,         9,
                              11, 12, 13, 14, 0x106, 0x10A, 0x80000006, 0xFFFFFFFF};
  // The all-zero state would reveal an unwanted initialisation, the second an unwanted switch-off
  // since 773 is served as 0, and the third an unwanted switch-on.
  for (const State& before : {State{0, 0, 0, 0}, State{1, 1, 0, 1}, State{0, 0, 1, 1}}) {
    for (uint32_t n : ignored) {
      SCOPED_TRACE(testing::Message() << before << " notification " << n);
      fake::install_host();
      fake::host.values[773] = 0.0;
      panel_state = {before.power_on, before.nav1_dme_mode, before.nav2_dme_mode, before.initialized};
      fake::set_radio_var(kNav1Signal, 7.0);
      gauge_service_cb(0, n, 0);
      EXPECT_EQ(now(), before);
      EXPECT_TRUE(fake::host.calls.empty());
      EXPECT_EQ(radio_var(kNav1Signal), 7.0);
    }
  }
}

TEST(service_callback, first_and_third_arguments_are_not_read) {
  // 6 and 10 are themselves notifications that act, so a callback reading the wrong argument would
  // do visible work: with 6 here, the call with notification 7 below would look up variables.
  for (uint32_t other : {0u, 6u, 10u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(other);
    fake::install_host();
    gauge_service_cb(other, 10, other);
    EXPECT_EQ(now(), (State{1, 0, 0, 1}));
    gauge_service_cb(other, 7, other);
    EXPECT_TRUE(fake::host.calls.empty());
  }
}

}  // namespace
