/*
** The switch images and the COM ACT and NAV ACT annunciators: truth tables over
** the RadioVars records, with values near, below and beside the ones that count.
*/
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "displays/callbacks.h"
#include "panel/element_tree.h"
#include "state/panel_state.h"
#include "tests/module/fake_host.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The three select variables and the image number they must give.
struct ComCase {
  double v874, v875, v876;
  double image;
};

const ComCase kComCases[] = {
    {0, 0, 0, 0},
    {1, 0, 0, 1},
    {0, 1, 0, 2},
    {0, 0, 1, 3},
    {1, 1, 0, 2}, /* COM2 alone although COM1's variable reads 1 too */
    {1, 0, 1, 3},
    {0, 1, 1, 3},
    {1, 1, 1, 3},
    {0.999, 0, 0, 0},
    {0, 0.999, 0, 0},
    {1, 0.999, 0, 1},
    {0, 0, 0.999, 0},
    {2, 2, 2, 0},
    {0.5, -1, kNaN, 0},
    {-1, -1, -1, 0},
    {kNaN, 1, 0, 2},
    {1, kNaN, kNaN, 1},
    {1.0000000000000002, 0, 0, 0},
    {kInf, 0, 0, 0},
    {1, 1, 0.9999999999999999, 2},
};

// Only a reading of exactly 1 counts, and among those 876 beats 875, which beats 874. So 1, 1, 0
// gives 2, but 1, 0.999, 0 gives 1, and the next double above 1 gives 0.
TEST(com_annunciator, highest_variable_reading_exactly_one_wins) {
  for (const ComCase& c : kComCases) {
    SCOPED_TRACE(testing::Message() << c.v874 << ", " << c.v875 << ", " << c.v876);
    // A newly installed host for each row, before its three records are written.
    fake::install_host();
    fake::set_radio_var(kCom1Select, c.v874);
    fake::set_radio_var(kCom2Select, c.v875);
    fake::set_radio_var(kComBothSelect, c.v876);
    ELEMENT_ICON element = com_select_lamp;
    EXPECT_EQ(com_select_lamp_cb(&element), c.image);
  }
}

// Makes the records and the host disagree: the refresh stores 875 as 1, then the host moves on to
// 876. Image 2 can only come from the records, as a direct read would give 3.
TEST(com_annunciator, reads_the_refreshed_records_not_the_host_directly) {
  fake::install_host();
  fake::host.values[875] = 1.0;
  gauge_service_cb(0, 6, 0);
  fake::host.values[875] = 0.0;
  fake::host.values[876] = 1.0;
  // Drops the calls made by the refresh, so the last check sees only what the callback itself asks
  // of the host.
  fake::host.calls.clear();
  EXPECT_EQ(com_select_lamp_cb(&com_select_lamp), 2.0);
  EXPECT_TRUE(fake::host.calls.empty());
}

// The values double as row and column indexes into kNavImage, so their order must match the
// table's.
enum Sign { kBelow, kZero, kAbove };

/* Representatives of each class, the edges included. */
const double kBelowValues[] = {-1.0, -1e-300, -kInf, -std::numeric_limits<double>::denorm_min()};
// Negative zero compares equal to zero, so it must not count as below.
const double kZeroValues[] = {0.0, -0.0};
const double kAboveValues[] = {1.0, 1e-300, kInf, std::numeric_limits<double>::denorm_min(), 108.5};

/* Rows: variable 49; columns: variable 58. */
const double kNavImage[3][3] = {
    /* 58:  below zero above */
    /* below */ {0, 0, 0},
    /* zero  */ {0, 0, 2},
    /* above */ {0, 1, 3},
};

// Copies the class's array into a vector, which gives the nested loops one type for arrays of
// different lengths.
std::vector<double> values_of(Sign s) {
  if (s == kBelow) return {std::begin(kBelowValues), std::end(kBelowValues)};
  if (s == kZero) return {std::begin(kZeroValues), std::end(kZeroValues)};
  return {std::begin(kAboveValues), std::end(kAboveValues)};
}

// Runs every pairing of the 11 sample values, 121 in all. A negative on either side blanks the
// lamp even when the other is above zero; zero with above gives 2 and above with zero gives 1.
TEST(nav_annunciator, three_by_three_table_with_negatives_blanking) {
  for (Sign s49 : {kBelow, kZero, kAbove}) {
    for (Sign s58 : {kBelow, kZero, kAbove}) {
      for (double v49 : values_of(s49)) {
        for (double v58 : values_of(s58)) {
          SCOPED_TRACE(testing::Message() << "49 = " << v49 << ", 58 = " << v58);
          fake::install_host();
          fake::set_radio_var(kNav1Signal, v49);
          fake::set_radio_var(kNav2Signal, v58);
          EXPECT_EQ(nav_select_lamp_cb(&nav_select_lamp), kNavImage[s49][s58]);
        }
      }
    }
  }
}

// Comparisons with NaN are false, so it meets neither the zero test nor the above test. It is
// tried on each side in turn, and the image is 0 even when the other variable reads 1.
TEST(nav_annunciator, not_a_number_is_neither_zero_nor_above) {
  for (double other : {0.0, 1.0, -1.0, kNaN}) {
    SCOPED_TRACE(other);
    fake::install_host();
    fake::set_radio_var(kNav1Signal, kNaN);
    fake::set_radio_var(kNav2Signal, other);
    EXPECT_EQ(nav_select_lamp_cb(&nav_select_lamp), 0.0);
    fake::set_radio_var(kNav1Signal, other);
    fake::set_radio_var(kNav2Signal, kNaN);
    EXPECT_EQ(nav_select_lamp_cb(&nav_select_lamp), 0.0);
  }
}

// Three state words and the six images they lead to: cover and switch follow the power, and each
// label and units pair follows its own line's mode.
struct SwitchCase {
  int32_t power_on, nav1_mode, nav2_mode;
  double cover, power_switch, nav1_label, nav1_units, nav2_label, nav2_units;
};

/* The two DME lines independent of each other and of the power. */
const SwitchCase kSwitchCases[] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0}, /* load state */
    {1, 0, 0, 1, 1, 0, 0, 0, 0}, /* on, both distance */
    {0, 1, 0, 0, 0, 1, 1, 0, 0}, /* off, NAV1 speed alone */
    {1, 0, 1, 1, 1, 0, 0, 1, 1}, /* on, NAV2 speed alone */
    {1, 1, 1, 1, 1, 1, 1, 1, 1}, /* on, both speed */
};

// Writes the words directly, without a press or a draw, so each image depends on nothing but the
// state set here.
TEST(switch_images, follow_their_panel_state_words) {
  for (const SwitchCase& c : kSwitchCases) {
    SCOPED_TRACE(testing::Message() << c.power_on << c.nav1_mode << c.nav2_mode);
    fake::install_host();
    panel_state.power_on = c.power_on;
    panel_state.nav1_dme_mode = c.nav1_mode;
    panel_state.nav2_dme_mode = c.nav2_mode;
    EXPECT_EQ(power_cover_cb(&power_cover), c.cover);
    EXPECT_EQ(power_switch_cb(&power_switch), c.power_switch);
    EXPECT_EQ(nav1_dme_label_cb(&nav1_dme_label), c.nav1_label);
    EXPECT_EQ(nav1_dme_units_cb(&nav1_dme_units), c.nav1_units);
    EXPECT_EQ(nav2_dme_label_cb(&nav2_dme_label), c.nav2_label);
    EXPECT_EQ(nav2_dme_units_cb(&nav2_dme_units), c.nav2_units);
  }
}

// A newly installed host starts with the power word at 0. The draw call then turns the power on,
// and both images move to 1 without any press.
TEST(switch_images, before_the_first_draw_the_cover_is_opaque_and_the_switch_off) {
  fake::install_host();
  EXPECT_EQ(power_cover_cb(&power_cover), 0.0);
  EXPECT_EQ(power_switch_cb(&power_switch), 0.0);
  gauge_service_cb(0, 10, 0);
  EXPECT_EQ(power_cover_cb(&power_cover), 1.0);
  EXPECT_EQ(power_switch_cb(&power_switch), 1.0);
}

}  // namespace
