/*
** The CDI pointers: the hide bit follows the NAV variable, the other image-flag
** bits stay, both callbacks agree, and the axis value passes unchanged.
*/
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "displays/callbacks.h"
#include "panel/element_tree.h"
#include "state/panel_state.h"
#include "tests/module/fake_host.h"

namespace {

// Crosses small tables of pointers, NAV values and flag words, and runs each pointer's x and y
// callbacks on a local copy of its element record. The flag word left in the copy and the returned
// value are then compared with what the inputs call for. Every test installs the fake host first
// and sets the NAV variables after it, before any callback runs. The flag word is the only state
// carried between two calls on the same copy, which the tests on call order rely on.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Pointer {
  const char* name;
  ELEMENT_SLIDER* element;
  SLIDER_CALLBACK x_cb, y_cb;
  RadioVar nav, other_nav;
};

const Pointer kPointers[] = {
    {"cdi1", &cdi1_needle, cdi1_needle_x_cb, cdi1_needle_y_cb, kNav1Signal, kNav2Signal},
    {"cdi2", &cdi2_needle, cdi2_needle_x_cb, cdi2_needle_y_cb, kNav2Signal, kNav1Signal},
};

struct NavCase {
  double nav;
  bool hidden;
};

// Only an exact zero of either sign hides. NaN compares unequal to zero, so it shows the pointer.
// The smallest subnormal would become 0 if narrowed to a float, so it fails a callback that
// narrows or allows a tolerance.
const NavCase kNavCases[] = {
    {0.0, true},     {-0.0, true},  {1.0, false},
    {-1.0, false},   {kNaN, false}, {std::numeric_limits<double>::denorm_min(), false},
    {-1e300, false},
};

/* Other bits than the load-time 0x83, so that a callback that writes the whole word
   is caught. */
const uint32_t kStartFlags[] = {0x83, 0x83 | kHideBit, 0x12345683, 0xBFFFFFFF, 0xFFFFFFFF, 0};

TEST(course_pointer, hide_bit_follows_the_nav_variable_and_other_bits_stay) {
  for (const Pointer& p : kPointers) {
    for (const NavCase& n : kNavCases) {
      for (uint32_t flags : kStartFlags) {
        for (bool x_axis : {true, false}) {
          SCOPED_TRACE(testing::Message() << p.name << (x_axis ? " x" : " y") << ", nav " << n.nav << std::hex
                                          << ", flags 0x" << flags);
          fake::install_host();
          fake::set_radio_var(p.nav, n.nav);
          fake::set_radio_var(p.other_nav, n.hidden ? 1.0 : 0.0); /* the other receiver does not count */
          ELEMENT_SLIDER element = *p.element;
          element.header.image_flags = flags;
          (x_axis ? p.x_cb : p.y_cb)(&element);
          // With nav 1.0, a start word of 0x83 | kHideBit must come back as 0x83; with nav 0.0,
          // 0x83 must gain the bit. The cast takes the complement in 32 bits, the width of the
          // flag word.
          uint32_t expected = n.hidden ? (flags | kHideBit) : (flags & ~uint32_t(kHideBit));
          EXPECT_EQ(element.header.image_flags, expected);
          // The callback has to write through its argument. Had it used the global element, the
          // copy could be wrong and later cases would start from a changed record.
          EXPECT_EQ(p.element->header.image_flags, 0x83u) << "the callback wrote the module's record";
        }
      }
    }
  }
}

TEST(course_pointer, both_callbacks_agree_in_either_order) {
  for (const Pointer& p : kPointers) {
    for (const NavCase& n : kNavCases) {
      SCOPED_TRACE(testing::Message() << p.name << ", nav " << n.nav);
      fake::install_host();
      fake::set_radio_var(p.nav, n.nav);
      ELEMENT_SLIDER element = *p.element;
      p.x_cb(&element);
      uint32_t after_x = element.header.image_flags;
      p.y_cb(&element);
      EXPECT_EQ(element.header.image_flags, after_x);
      // Flipping the bit gives the y callback something to correct; without this, one that did
      // nothing would pass. For nav 0.0, x sets the bit, the flip clears it and y must set it
      // again.
      element.header.image_flags ^= kHideBit;
      p.y_cb(&element);
      uint32_t after_y = element.header.image_flags;
      p.x_cb(&element);
      EXPECT_EQ(element.header.image_flags, after_y);
      EXPECT_EQ(after_x, after_y);
    }
  }
}

TEST(course_pointer, value_passes_through_unchanged_also_while_hidden) {
  // 1e300 and -1e-310 do not survive a trip through float, and 1e300 also shows up any clamping.
  const double values[] = {0.0, -0.0, 37.25, -127.0, 127.0, 1e300, -1e-310, kNaN};
  for (const Pointer& p : kPointers) {
    for (double nav : {0.0, 2.0}) {
      for (double v : values) {
        SCOPED_TRACE(testing::Message() << p.name << ", nav " << nav << ", value " << v);
        fake::install_host();
        fake::set_radio_var(p.nav, nav);
        ELEMENT_SLIDER element = *p.element;
        element.source_var_x.var_value.d = v;
        element.source_var_y.var_value.d = -3.5; /* differs from x: each callback reads its own axis */
        // Compared as bits because NaN never equals itself and -0.0 equals 0.0 under ==.
        EXPECT_EQ(fake::bits(p.x_cb(&element)), fake::bits(v));
        EXPECT_EQ(p.y_cb(&element), -3.5);
        // The roles are swapped so that the y callback also meets every value, with 9.0 on x to
        // expose a read of the wrong axis.
        element.source_var_y.var_value.d = v;
        element.source_var_x.var_value.d = 9.0;
        EXPECT_EQ(fake::bits(p.y_cb(&element)), fake::bits(v));
      }
    }
  }
}

TEST(course_pointer, a_hidden_pointer_reappears_at_the_first_call_after_its_variable_leaves_zero) {
  fake::install_host();
  ELEMENT_SLIDER element = cdi1_needle;
  fake::set_radio_var(kNav1Signal, 0.0);
  cdi1_needle_x_cb(&element);
  EXPECT_EQ(element.header.image_flags, 0x83u | kHideBit);
  // 0.5 would truncate to 0 as an integer and leave the pointer hidden. The x callback hid it and
  // the y callback must show it, so neither may depend on state of its own.
  fake::set_radio_var(kNav1Signal, 0.5);
  cdi1_needle_y_cb(&element);
  EXPECT_EQ(element.header.image_flags, 0x83u);
}

/* 49 = 1 and 58 = -1: NAV annunciator blank, both pointers shown. 49 = -1 and 58 =
   0: blank, CDI 1 shown and CDI 2 hidden. */
TEST(course_pointer, follows_its_own_receiver_while_the_annunciator_blanks) {
  struct Row {
    double v49, v58;
    bool cdi1_hidden, cdi2_hidden;
  };
  // In the first row the values cancel, 1 + -1 = 0, yet both pointers show, so a test on the sum
  // would fail here.
  for (Row r :
       {Row{1, -1, false, false}, Row{-1, 0, false, true}, Row{0, 0, true, true}, Row{0, 3, true, false}}) {
    SCOPED_TRACE(testing::Message() << r.v49 << ", " << r.v58);
    fake::install_host();
    fake::set_radio_var(kNav1Signal, r.v49);
    fake::set_radio_var(kNav2Signal, r.v58);
    ELEMENT_SLIDER one = cdi1_needle, two = cdi2_needle;
    cdi1_needle_x_cb(&one);
    cdi2_needle_x_cb(&two);
    EXPECT_EQ((one.header.image_flags & kHideBit) != 0, r.cdi1_hidden);
    EXPECT_EQ((two.header.image_flags & kHideBit) != 0, r.cdi2_hidden);
  }
}

}  // namespace
