/*
** The bench's radio model without a module: event sequences against a store, and
** the frequencies they leave.
*/
#include "bench/core/radio_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "bench/core/variables.h"

namespace {

using bench::VariableStore;

// Ids of the active and standby frequency of each radio. Values are packed decimal digits without
// the leading 1 of the MHz, so 0x2150 is 121.50.
constexpr uint32_t kCom1Active = 23, kCom1Stby = 617, kCom2Active = 870, kCom2Stby = 871;
constexpr uint32_t kNav1Active = 24, kNav1Stby = 872, kNav2Active = 27, kNav2Stby = 873;

// Up is one above down in each pair except the COM2 fraction, where 0x10387 lies between them and
// is not a tuning event. Deriving one id from the other would go wrong there.
enum : uint32_t {
  kCom1WholeUp = 0x10065,
  kCom1WholeDown = 0x10064,
  kCom1FractUp = 0x10067,
  kCom1FractDown = 0x10066,
  kCom2WholeUp = 0x10385,
  kCom2WholeDown = 0x10384,
  kCom2FractUp = 0x10388,
  kCom2FractDown = 0x10386,
  kNav1WholeUp = 0x10069,
  kNav1WholeDown = 0x10068,
  kNav1FractUp = 0x1006B,
  kNav1FractDown = 0x1006A,
  kNav2WholeUp = 0x1006D,
  kNav2WholeDown = 0x1006C,
  kNav2FractUp = 0x1006F,
  kNav2FractDown = 0x1006E,
  kCom1Swap = 0x10344,
  kCom2Swap = 0x1038C,
  kNav1Swap = 0x10390,
  kNav2Swap = 0x10394,
};

// Goes through the bench's own conversion, so the tables can give results as a dial shows them.
std::string mhz(const VariableStore& v, uint32_t id) { return bench::bcd_to_mhz_text(v.get_bcd(id)); }

// The parentheses matter: with braces the vector would hold the two numbers n and event instead of
// n copies.
std::vector<uint32_t> times(int n, uint32_t event) {
  return std::vector<uint32_t>(static_cast<size_t>(n), event);
}

// One case: the standby to tune, its stored value before, the events in order, and the text
// expected after them. start is a double because the store holds doubles, which lets a case put in
// NaN.
struct Tuning {
  const char* what;
  uint32_t standby;
  double start;
  std::vector<uint32_t> events;
  const char* result;
};

// COM channels lie 25 kHz apart but only two decimals are stored, so the steps run .00, .02, .05,
// .07, .10. Forty of them, or twenty NAV steps of 50 kHz, make one MHz and come back to the start,
// as the fraction wraps without touching the whole MHz.
TEST(radio_model, knobs_step_and_wrap_each_part_of_the_standby_within_its_band) {
  const Tuning cases[] = {
      {"COM channels show two of their three decimals", kCom1Stby, 0x1800, times(4, kCom1FractUp), "118.10"},
      {"COM first channel", kCom1Stby, 0x1800, {kCom1FractUp}, "118.02"},
      {"COM second channel", kCom1Stby, 0x1800, times(2, kCom1FractUp), "118.05"},
      {"COM third channel", kCom1Stby, 0x1800, times(3, kCom1FractUp), "118.07"},
      {"COM fraction wraps up without carrying", kCom1Stby, 0x1897, {kCom1FractUp}, "118.00"},
      {"COM fraction wraps down without borrowing", kCom2Stby, 0x3600, {kCom2FractDown}, "136.97"},
      {"COM forty channels come round", kCom2Stby, 0x2450, times(40, kCom2FractUp), "124.50"},
      {"COM 25 kHz channel steps down", kCom1Stby, 0x1827, times(2, kCom1FractDown), "118.22"},
      {"COM whole MHz wraps 136 to 118", kCom1Stby, 0x3650, {kCom1WholeUp}, "118.50"},
      {"COM whole MHz wraps 118 to 136", kCom2Stby, 0x1825, {kCom2WholeDown}, "136.25"},
      {"COM whole MHz keeps the fraction", kCom1Stby, 0x1997, times(3, kCom1WholeUp), "122.97"},
      {"COM whole and fraction together",
       kCom1Stby,
       0x2150,
       {kCom1WholeUp, kCom1FractUp, kCom1FractUp},
       "122.55"},
      {"NAV 50 kHz steps", kNav1Stby, 0x0800, times(3, kNav1FractUp), "108.15"},
      {"NAV fraction wraps up", kNav1Stby, 0x1795, {kNav1FractUp}, "117.00"},
      {"NAV fraction wraps down", kNav2Stby, 0x0800, {kNav2FractDown}, "108.95"},
      {"NAV whole MHz wraps 117 to 108", kNav2Stby, 0x1790, {kNav2WholeUp}, "108.90"},
      {"NAV whole MHz wraps 108 to 117", kNav1Stby, 0x0805, {kNav1WholeDown}, "117.05"},
      {"NAV twenty channels come round", kNav2Stby, 0x1390, times(20, kNav2FractDown), "113.90"},
  };
  for (const Tuning& c : cases) {
    // A fresh store for each case, so no tuning carries over into the next.
    VariableStore v;
    v.set(c.standby, c.start);
    for (uint32_t e : c.events) ASSERT_TRUE(bench::radio_model_apply(e, v)) << c.what;
    EXPECT_EQ(mhz(v, c.standby), c.result) << c.what;
  }
}

// Whole MHz are clamped to the band and the fraction goes down to a channel, then the step is
// made. 0x0550 reads 105.50, becomes 118.50 and steps to 118.52. 0x1804 goes down to 118.02, then
// to 118.00. 0x1AFF reads 119.99, becomes 119.97 and wraps to 119.00. NaN and negative values
// count as zero, which the clamp turns into 118.00.
TEST(radio_model, a_standby_off_the_channels_is_snapped_into_the_band_before_the_step) {
  const Tuning cases[] = {
      {"COM below the band", kCom1Stby, 0x0550, {kCom1FractUp}, "118.52"},
      {"COM below the band, whole up", kCom1Stby, 0x0000, {kCom1WholeUp}, "119.00"},
      {"COM above the band", kCom1Stby, 0x9999, {kCom1WholeDown}, "135.97"},
      {"COM between channels, up", kCom1Stby, 0x1801, {kCom1FractUp}, "118.02"},
      {"COM between channels, down", kCom1Stby, 0x1804, {kCom1FractDown}, "118.00"},
      {"COM digits above 9 count as 9", kCom2Stby, 0x1AFF, {kCom2FractUp}, "119.00"},
      {"COM bits above the four digits", kCom2Stby, 0x71825, {kCom2FractUp}, "118.27"},
      {"COM NaN in the store",
       kCom1Stby,
       std::numeric_limits<double>::quiet_NaN(),
       {kCom1FractDown},
       "118.97"},
      {"COM negative in the store", kCom1Stby, -5, {kCom1WholeDown}, "136.00"},
      {"NAV between channels", kNav1Stby, 0x0807, {kNav1FractUp}, "108.10"},
      {"NAV above the band", kNav2Stby, 0x2500, {kNav2WholeUp}, "108.00"},
      {"NAV a COM frequency", kNav2Stby, 0x1825, {kNav2FractDown}, "117.20"},
  };
  for (const Tuning& c : cases) {
    VariableStore v;
    v.set(c.standby, c.start);
    for (uint32_t e : c.events) ASSERT_TRUE(bench::radio_model_apply(e, v)) << c.what;
    EXPECT_EQ(mhz(v, c.standby), c.result) << c.what;
    // The text shows four digits only, so this checks that higher bits, as in 0x71825, are gone
    // from the store. A NaN left behind would fail here as well.
    EXPECT_LE(v.get(c.standby), 0xFFFF) << c.what;
  }
}

// Relies on the default values being different: a swap of two equal frequencies would look like no
// change and fail its row.
TEST(radio_model, each_event_changes_only_its_own_radio) {
  struct Row {
    uint32_t event;
    std::vector<uint32_t> changed;
  };
  const Row rows[] = {
      {kCom1WholeUp, {kCom1Stby}},           {kCom1WholeDown, {kCom1Stby}},
      {kCom1FractUp, {kCom1Stby}},           {kCom1FractDown, {kCom1Stby}},
      {kCom2WholeUp, {kCom2Stby}},           {kCom2WholeDown, {kCom2Stby}},
      {kCom2FractUp, {kCom2Stby}},           {kCom2FractDown, {kCom2Stby}},
      {kNav1WholeUp, {kNav1Stby}},           {kNav1WholeDown, {kNav1Stby}},
      {kNav1FractUp, {kNav1Stby}},           {kNav1FractDown, {kNav1Stby}},
      {kNav2WholeUp, {kNav2Stby}},           {kNav2WholeDown, {kNav2Stby}},
      {kNav2FractUp, {kNav2Stby}},           {kNav2FractDown, {kNav2Stby}},
      {kCom1Swap, {kCom1Active, kCom1Stby}}, {kCom2Swap, {kCom2Active, kCom2Stby}},
      {kNav1Swap, {kNav1Active, kNav1Stby}}, {kNav2Swap, {kNav2Active, kNav2Stby}},
  };
  for (const Row& r : rows) {
    VariableStore v; /* the default state: eight different frequencies, all on channels */
    // A copy, so it keeps the old values while the event alters the store.
    const std::map<uint32_t, double> before = v.values();
    ASSERT_TRUE(bench::radio_model_apply(r.event, v)) << std::hex << r.event;
    for (const auto& [id, value] : before) {
      // Checked both ways for every stored variable: the listed ones must change and the others
      // must not.
      bool expected_to_change = std::find(r.changed.begin(), r.changed.end(), id) != r.changed.end();
      EXPECT_EQ(v.get(id) != value, expected_to_change)
          << std::hex << "event 0x" << r.event << std::dec << ", variable " << id;
    }
  }
}

// A swap moves the raw values without snapping them to a channel, so two swaps restore even
// 0xABCD.
TEST(radio_model, stby_exchanges_active_and_standby_as_they_are) {
  VariableStore v;
  v.set(kNav2Active, 0x1570);
  v.set(kNav2Stby, 0xABCD); /* not a frequency: kept as it is */
  ASSERT_TRUE(bench::radio_model_apply(kNav2Swap, v));
  EXPECT_EQ(v.get(kNav2Active), 0xABCD);
  EXPECT_EQ(v.get(kNav2Stby), 0x1570);
  ASSERT_TRUE(bench::radio_model_apply(kNav2Swap, v));
  EXPECT_EQ(v.get(kNav2Active), 0x1570);
  EXPECT_EQ(v.get(kNav2Stby), 0xABCD);

  v.set(kCom1Active, 0x1825);
  v.set(kCom1Stby, 0x2150);
  // Tunes the standby from 121.50 to 122.50 and 122.52 before the swap makes it active; the old
  // active 118.25 becomes the standby unchanged.
  for (uint32_t e : {kCom1WholeUp, kCom1FractUp, kCom1Swap}) ASSERT_TRUE(bench::radio_model_apply(e, v));
  EXPECT_EQ(mhz(v, kCom1Active), "122.52");
  EXPECT_EQ(mhz(v, kCom1Stby), "118.25");
}

// Includes near misses: 0x10063 is just below the lowest COM1 event, while 0x10387 and 0x10389 are
// neighbours of the COM2 fraction up. A range check in place of exact ids would take some of them.
TEST(radio_model, other_events_return_false_and_change_nothing) {
  for (uint32_t event : {0x1001Cu, 0x10387u, 0x10389u, 0u, 0x10063u, 0xFFFFFFFFu}) {
    VariableStore v;
    const std::map<uint32_t, double> before = v.values();
    EXPECT_FALSE(bench::radio_model_apply(event, v)) << std::hex << event;
    EXPECT_EQ(v.values(), before) << std::hex << event;
  }
}

}  // namespace
