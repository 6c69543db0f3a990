/*
** The 26 controls pressed through the bench's mouse delivery, with the module's code
** linked in: what each area does, gaps and the right button that do nothing, held
** knobs against held buttons, and the switch's click.
*/
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench/core/host.h"
#include "bench/core/radio_model.h"
#include "controls/mouse_map.h"
#include "host/import_table.h"
#include "panel/element_tree.h"
#include "state/panel_state.h"

namespace {

using bench::ClickResult;
using bench::KeyEvent;
using bench::MouseButton;

// Picks what the first test expects of a press: key wants one key event and untouched state, mode
// wants one DME mode word stored, and power wants the power word flipped with one click sound.
enum class Does { key, mode, power };

// One expected row per area. The row's place carries meaning: area n of the module's mouse table
// is kAreas[n - 1], so rows must stay in table order. Fields that the row's Does value has no use
// for keep their zero defaults.
struct Area {
  const char* name;
  PIXBOX box;
  Does does;
  uint32_t key = 0; /* Does::key */
  int line = 0;     /* Does::mode: 1 or 2 */
  int mode = 0;     /* Does::mode: the mode stored */
};

/* In table order, as drawn on the faceplate. */
const Area kAreas[26] = {
    {"com1_transfer", {17, 81, 23, 30}, Does::key, 0x10344},
    {"power_switch", {340, 327, 37, 25}, Does::power},
    {"nav1_transfer", {18, 254, 22, 27}, Does::key, 0x10390},
    {"com2_transfer", {49, 80, 20, 29}, Does::key, 0x1038C},
    {"nav2_transfer", {51, 254, 19, 28}, Does::key, 0x10394},
    {"dme1", {94, 291, 45, 23}, Does::mode, 0, 1, 0},
    {"knt1", {155, 292, 47, 24}, Does::mode, 0, 1, 1},
    {"dme2", {287, 291, 45, 24}, Does::mode, 0, 2, 0},
    {"knt2", {350, 290, 44, 25}, Does::mode, 0, 2, 1},
    {"com1_whole_inc", {10, 10, 30, 25}, Does::key, 0x10065},
    {"com1_whole_dec", {10, 40, 30, 25}, Does::key, 0x10064},
    {"com1_fract_inc", {45, 10, 30, 25}, Does::key, 0x10067},
    {"com1_fract_dec", {45, 40, 30, 25}, Does::key, 0x10066},
    {"com2_whole_inc", {10, 120, 30, 30}, Does::key, 0x10385},
    {"com2_whole_dec", {10, 152, 30, 23}, Does::key, 0x10384},
    {"com2_fract_inc", {45, 120, 30, 30}, Does::key, 0x10388},
    {"com2_fract_dec", {45, 152, 30, 23}, Does::key, 0x10386},
    {"nav1_whole_inc", {10, 180, 30, 30}, Does::key, 0x10069},
    {"nav1_whole_dec", {10, 215, 30, 25}, Does::key, 0x10068},
    {"nav1_fract_inc", {45, 180, 30, 25}, Does::key, 0x1006B},
    {"nav1_fract_dec", {45, 215, 30, 25}, Does::key, 0x1006A},
    {"nav2_whole_inc", {10, 290, 30, 30}, Does::key, 0x1006D},
    {"nav2_whole_dec", {10, 325, 30, 25}, Does::key, 0x1006C},
    {"nav2_fract_inc", {45, 290, 30, 30}, Does::key, 0x1006F},
    {"nav2_fract_dec", {45, 325, 30, 25}, Does::key, 0x1006E},
    {"centre_button", {229, 290, 29, 23}, Does::key, 0x1001C},
};

/* The whole call: the file, no module handle, SND_FILENAME | SND_ASYNC. */
const bench::SoundCall kClick{"sound\\click2.wav", 0, 0x20001};

// Integer halving keeps the point inside the box for odd sizes too: power_switch gives x 340 + 37
// / 2 = 358, within 340 to 376.
int centre_x(const Area& a) { return a.box.x + a.box.w / 2; }
int centre_y(const Area& a) { return a.box.y + a.box.h / 2; }

// The panel_state words the presses may change, compared as a whole, so that a press which writes
// the wrong word fails as surely as one which writes nothing.
struct State {
  int32_t power_on, nav1_dme_mode, nav2_dme_mode;
  bool operator==(const State&) const = default;
};

}  // namespace

namespace bench {
// Found by googletest through argument-dependent lookup, so it has to stand in SoundCall's own
// namespace. The stream is put back to decimal at the end, otherwise later numbers in the same
// message would print in hex.
void PrintTo(const SoundCall& c, std::ostream* os) {
  *os << "{\"" << c.file << "\", module " << c.module << ", flags 0x" << std::hex << c.flags << std::dec
      << "}";
}
}  // namespace bench

namespace {

// Lets a failed comparison show the three words by name. It shares the unnamed namespace with
// State so that lookup finds it.
std::ostream& operator<<(std::ostream& os, const State& s) {
  return os << "{power " << s.power_on << ", nav1 mode " << s.nav1_dme_mode << ", nav2 mode "
            << s.nav2_dme_mode << "}";
}

/* The gauge loaded in this process and drawn once; what each press adds is then
   read off the host's records since the last mark(). */
class controls : public ::testing::Test {
 protected:
  // The first mark() comes after the load and the draw, so whatever those two record is left out
  // of a test's new keys and sounds.
  controls() : host_(&gauge_header, &ImportTable, variables_) {
    host_.load();
    host_.run_frame();
    mark();
  }

  // panel_state belongs to the linked module and not to the fixture, so a test that compares
  // state() sets it first instead of relying on what is there.
  static void set_state(State s) {
    panel_state.power_on = s.power_on;
    panel_state.nav1_dme_mode = s.nav1_dme_mode;
    panel_state.nav2_dme_mode = s.nav2_dme_mode;
  }
  static State state() {
    return {panel_state.power_on, panel_state.nav1_dme_mode, panel_state.nav2_dme_mode};
  }

  // Remembers how long the host's lists are and clears nothing. The lists may only grow until the
  // next read, because the saved lengths become start offsets into them.
  void mark() {
    keys_seen_ = host_.frame().key_events.size();
    sounds_seen_ = host_.frame().sound_calls.size();
  }
  // Copies the tail added since mark(): with 3 events then and 5 now, the last two. Being a copy,
  // it stays valid when a later click extends the list. The cast gives the iterator the signed
  // offset it takes.
  std::vector<KeyEvent> new_keys() const {
    const auto& all = host_.frame().key_events;
    return {all.begin() + static_cast<std::ptrdiff_t>(keys_seen_), all.end()};
  }
  std::vector<bench::SoundCall> new_sounds() const {
    const auto& all = host_.frame().sound_calls;
    return {all.begin() + static_cast<std::ptrdiff_t>(sounds_seen_), all.end()};
  }

  // Declared ahead of host_ because members are built in this order and host_ is handed the store
  // in its constructor. It also outlives host_ on destruction.
  bench::VariableStore variables_;
  bench::Host host_;
  size_t keys_seen_ = 0, sounds_seen_ = 0;
};

// Builds the expected keys, sounds and state from the table row and compares each in full, so an
// extra effect fails the test as well as a missing one.
TEST_F(controls, a_press_at_each_centre_gives_its_effect_with_the_power_on_or_off) {
  for (int32_t power : {1, 0}) {
    for (int n = 1; n <= 26; ++n) {
      const Area& a = kAreas[n - 1];
      SCOPED_TRACE(std::string(a.name) + (power ? ", power on" : ", power off"));
      /* both lines away from the mode a mode button stores, so a write to either shows */
      int other = a.does == Does::mode ? 1 - a.mode : 0;
      State before{power, a.does == Does::mode ? other : 1, other};
      set_state(before);
      mark();

      ClickResult r = host_.click(centre_x(a), centre_y(a));

      EXPECT_EQ(r.area, n);
      EXPECT_EQ(r.name, a.name);
      EXPECT_EQ(r.calls, 1);
      std::vector<KeyEvent> keys;
      if (a.does == Does::key) keys.push_back({a.key, 0});
      EXPECT_EQ(new_keys(), keys);
      EXPECT_EQ(new_sounds(), a.does == Does::power ? std::vector<bench::SoundCall>{kClick}
                                                    : std::vector<bench::SoundCall>{});
      State after = before;
      if (a.does == Does::power) after.power_on = 1 - power;
      // The conditional yields the chosen field itself, so the assignment lands in one line's word
      // and the other keeps its starting value.
      if (a.does == Does::mode) (a.line == 1 ? after.nav1_dme_mode : after.nav2_dme_mode) = a.mode;
      EXPECT_EQ(state(), after);
    }
  }
}

// Presses with the right button, which finds the area without running its function, so probing the
// edges leaves no keys, sounds or state changes behind.
TEST_F(controls, each_area_answers_exactly_within_its_box) {
  for (int n = 1; n <= 26; ++n) {
    const PIXBOX& b = kAreas[n - 1].box;
    SCOPED_TRACE(kAreas[n - 1].name);
    // The first and last pixels belong to the box. For com1_transfer they are (17, 81) and (39,
    // 110), since 17 + 23 - 1 = 39 and 81 + 30 - 1 = 110.
    EXPECT_EQ(host_.click(b.x, b.y, MouseButton::right).area, n);
    EXPECT_EQ(host_.click(b.x + b.w - 1, b.y + b.h - 1, MouseButton::right).area, n);
    // Each of these four probes leaves the box by one pixel over a single edge and stays in range
    // on the other axis, so a box one pixel too large on any side is caught.
    EXPECT_NE(host_.click(b.x - 1, b.y, MouseButton::right).area, n);
    EXPECT_NE(host_.click(b.x, b.y - 1, MouseButton::right).area, n);
    EXPECT_NE(host_.click(b.x + b.w, b.y + b.h - 1, MouseButton::right).area, n);
    EXPECT_NE(host_.click(b.x + b.w - 1, b.y + b.h, MouseButton::right).area, n);
  }
}

TEST_F(controls, a_press_in_a_gap_or_off_the_gauge_calls_nothing) {
  struct Point {
    int x, y;
    const char* where;
  };
  // The gaps are narrow, so the points are chosen closely: COM2's upper right box ends at row 149
  // and the lower one starts at 152, which leaves 151 between them.
  const Point gaps[] = {
      {42, 20, "between COM1's halves"},
      {20, 37, "between COM1's upper and lower left"},
      {60, 151, "between COM2's upper and lower right"},
      {20, 212, "between NAV1's upper and lower left"},
      {200, 150, "mid faceplate"},
      {-1, -1, "above left of the gauge"},
      {418, 366, "below right of the gauge"},
  };
  const State before{1, 1, 0};
  for (const Point& p : gaps) {
    SCOPED_TRACE(p.where);
    set_state(before);
    mark();
    // Held for three periods, so an area that repeats would have time to act. Area 0 means no
    // child was hit, as children count from 1.
    ClickResult r = host_.click(p.x, p.y, MouseButton::left, 3);
    EXPECT_EQ(r.area, 0);
    EXPECT_EQ(r.calls, 0);
    EXPECT_TRUE(new_keys().empty());
    EXPECT_TRUE(new_sounds().empty());
    EXPECT_EQ(state(), before);
  }
}

TEST_F(controls, a_right_button_press_on_any_child_calls_nothing) {
  const State before{1, 1, 0};
  for (int n = 1; n <= 26; ++n) {
    const Area& a = kAreas[n - 1];
    SCOPED_TRACE(a.name);
    set_state(before);
    mark();
    // mark() is outside this loop, so the checks after it cover the single press and the held one
    // together. The area is still reported with no calls: the press was located but not delivered.
    for (int hold : {1, 4}) {
      ClickResult r = host_.click(centre_x(a), centre_y(a), MouseButton::right, hold);
      EXPECT_EQ(r.area, n);
      EXPECT_EQ(r.calls, 0);
    }
    EXPECT_TRUE(new_keys().empty());
    EXPECT_TRUE(new_sounds().empty());
    EXPECT_EQ(state(), before);
  }
}

TEST_F(controls, a_held_knob_repeats_once_per_period_and_a_held_button_acts_once) {
  struct Hold {
    const char* area;
    int periods;
    int calls;
  };
  // Knob areas get as many calls as periods, while the buttons get one however long they are held.
  const Hold holds[] = {
      {"com1_whole_inc", 5, 5}, {"nav2_fract_dec", 7, 7}, {"com2_fract_inc", 1, 1},
      {"com1_transfer", 5, 1},  {"centre_button", 3, 1},  {"knt2", 6, 1},
  };
  for (const Hold& h : holds) {
    SCOPED_TRACE(h.area);
    const Area* a = nullptr;
    for (const Area& candidate : kAreas)
      if (std::string(candidate.name) == h.area) a = &candidate;
    // Stops at a name that is not in kAreas, because the pointer is dereferenced just below.
    ASSERT_NE(a, nullptr);
    mark();
    ClickResult r = host_.click(centre_x(*a), centre_y(*a), MouseButton::left, h.periods);
    EXPECT_EQ(r.calls, h.calls);
    // knt2 stores a mode and sends no key, so for it the call count is the whole check.
    if (a->does == Does::key) {
      EXPECT_EQ(new_keys(), std::vector<KeyEvent>(static_cast<size_t>(h.calls), {a->key, 0}));
    }
  }
}

TEST_F(controls, a_held_switch_clicks_once_and_two_presses_click_twice_and_restore_the_power) {
  for (int32_t power : {1, 0}) {
    set_state({power, 1, 0});
    mark();
    // Four periods must flip the power once. Four flips would bring it back to where it began,
    // which the next line would also catch.
    EXPECT_EQ(host_.click(350, 330, MouseButton::left, 4).calls, 1);
    EXPECT_EQ(panel_state.power_on, 1 - power);
    // (376, 351) is the last pixel of the switch's box, so the second press lands on the same area
    // as the first and undoes it.
    EXPECT_EQ(host_.click(376, 351).calls, 1);
    EXPECT_EQ(state(), (State{power, 1, 0}));
    EXPECT_EQ(new_sounds(), (std::vector<bench::SoundCall>{kClick, kClick}));
    const auto& files = host_.frame().sounds;
    ASSERT_EQ(files.size(), host_.frame().sound_calls.size()) << "sounds lists the same calls' files";
    EXPECT_EQ(files.back(), kClick.file);
    EXPECT_TRUE(new_keys().empty());
  }
}

TEST_F(controls, com2_upper_right_sends_0x10388_and_nothing_sends_0x10387) {
  /* down the right half of the COM2 knob, pixel row by pixel row */
  for (int y = 115; y < 180; ++y) {
    mark();
    host_.click(60, y);
    std::vector<KeyEvent> expected;
    // At x 60 the upper box covers rows 120 to 149 and the lower one 152 to 174. On the other rows
    // the expected list stays empty, and since whole lists are compared, a stray 0x10387 on any
    // row would fail.
    if (y >= 120 && y < 150) expected = {{0x10388, 0}};
    if (y >= 152 && y < 175) expected = {{0x10386, 0}};
    EXPECT_EQ(new_keys(), expected) << "y " << y;
  }
}

TEST_F(controls, a_held_knob_tunes_the_standby_one_step_per_period) {
  // Connects the key events to the radio model, so the checks below read the frequency a press
  // leads to and not the event alone.
  host_.on_key_event = [](const KeyEvent& e, bench::VariableStore& v) { bench::radio_model_apply(e.id, v); };
  // BCD digits with the leading 1 of the frequency left out.
  variables_.set(617, 0x2150); /* 121.50 */
  // Five periods on com1_whole_inc add 1 MHz each: 121.50 becomes 126.50.
  host_.click(20, 20, MouseButton::left, 5);
  EXPECT_EQ(bench::bcd_to_mhz_text(variables_.get_bcd(617)), "126.50");
  // Three steps of 25 kHz down from 126.50 make 126.425, which reads 126.42 because only two
  // decimals are kept.
  host_.click(55, 50, MouseButton::left, 3);
  EXPECT_EQ(bench::bcd_to_mhz_text(variables_.get_bcd(617)), "126.42");
  // Lands on com1_transfer, after which variable 23 holds the frequency that was tuned in 617.
  host_.click(25, 95);
  EXPECT_EQ(bench::bcd_to_mhz_text(variables_.get_bcd(23)), "126.42");
}

}  // namespace
