/*
** The eight frequency windows: every 16-bit value within the buffer, the decimal
** ones against their digits, the others by a table worked out by hand; upper bits
** ignored, the result.
*/
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "displays/callbacks.h"
#include "panel/element_tree.h"
#include "tests/displays/guarded_text.h"

namespace {

struct Window {
  const char* name;
  ELEMENT_STRING* element;
  STRING_CALLBACK callback;
};

const Window kWindows[] = {
    {"com1_active", &com1_active_text, com1_active_text_cb},
    {"com1_standby", &com1_standby_text, com1_standby_text_cb},
    {"nav1_active", &nav1_active_text, nav1_active_text_cb},
    {"nav1_standby", &nav1_standby_text, nav1_standby_text_cb},
    {"com2_active", &com2_active_text, com2_active_text_cb},
    {"com2_standby", &com2_standby_text, com2_standby_text_cb},
    {"nav2_active", &nav2_active_text, nav2_active_text_cb},
    {"nav2_standby", &nav2_standby_text, nav2_standby_text_cb},
};

/* The window's text for a value whose four digits are all decimal: the digits
   themselves. Values with a digit above 9 are worked out case by case below. */
std::string decimal_text(uint32_t v) {
  int d[4] = {int((v >> 12) & 0xF), int((v >> 8) & 0xF), int((v >> 4) & 0xF), int(v & 0xF)};
  return std::string{'1', char('0' + d[0]), char('0' + d[1]), '.', char('0' + d[2]), char('0' + d[3])};
}

bool all_decimal(uint32_t v) {
  return (v >> 12 & 0xF) <= 9 && (v >> 8 & 0xF) <= 9 && (v >> 4 & 0xF) <= 9 && (v & 0xF) <= 9;
}

double show(const Window& w, ELEMENT_STRING& element, GuardedText& buffer, uint32_t value) {
  element = *w.element;
  buffer.attach(element);
  element.source_var[0].var_value.n = value;
  return w.callback(&element);
}

/* A window's text needs eight bytes, terminator included: the host's buffer may be
   no larger, so nothing is written past them. */
TEST(frequency_readout, every_sixteen_bit_value_in_every_window_shows_its_text_within_capacity) {
  for (const Window& w : kWindows) {
    SCOPED_TRACE(w.name);
    GuardedText buffer(8);
    ELEMENT_STRING element;
    int failures = 0;
    for (uint32_t v = 0; v <= 0xFFFF && failures < 10; ++v) {
      double result = show(w, element, buffer, v);
      /* digits above 9: checked by value in the table below; here only the bound */
      std::string expected = all_decimal(v) ? decimal_text(v) : buffer.text();
      bool ok = buffer.guard_intact() && buffer.terminated() && buffer.text() == expected && result == 13.0;
      if (!ok) {
        ++failures;
        ADD_FAILURE() << std::hex << "value 0x" << v << ": text \"" << buffer.text() << "\", expected \""
                      << expected << "\", result " << result << ", guard "
                      << (buffer.guard_intact() ? "intact" : "overwritten");
      }
    }
  }
}

TEST(frequency_readout, decimal_digits_show_as_formatted_and_one_digit_above_nine_fits_the_window) {
  GuardedText buffer(8);
  ELEMENT_STRING element;
  for (uint32_t v = 0; v <= 0xFFFF; ++v) {
    int above_nine = ((v >> 12 & 0xF) > 9) + ((v >> 8 & 0xF) > 9) + ((v >> 4 & 0xF) > 9) + ((v & 0xF) > 9);
    if (above_nine > 1) continue;
    show(kWindows[0], element, buffer, v);
    ASSERT_TRUE(buffer.terminated()) << v;
    size_t length = buffer.text().size();
    if (above_nine == 0) {
      ASSERT_EQ(length, 6u) << v;
    }
    /* d1 or d2 above 9 adds an integer digit; d3 or d4 a third decimal that "%.2f" drops */
    bool integer_digit = (v >> 12 & 0xF) > 9 || (v >> 8 & 0xF) > 9;
    if (above_nine == 1) {
      ASSERT_EQ(length, integer_digit ? 7u : 6u) << v;
    }
  }
}

struct Edge {
  const char* name;
  int d1, d2, d3, d4;
  const char* text;
};

/* A digit above 9 prints as two, so the text "1d1d2.d3d4" grows, is parsed,
   narrowed to the nearest float (spacing 2^-16 from 128 to 256, 2^-17 below,
   2^-13 around 1100, 2^-10 around 11000) and printed with "%.2f"; more than seven
   characters are cut to seven. An exact half is rounded away from zero, as the
   Windows runtime does. */
const Edge kEdges[] = {
    {"118.25", 1, 8, 2, 5, "118.25"},
    {"136.90", 3, 6, 9, 0, "136.90"},
    {"all zero", 0, 0, 0, 0, "100.00"},
    {"all nine", 9, 9, 9, 9, "199.99"},
    {"d4 15: 118.215, float 118.2149963", 1, 8, 2, 15, "118.21"},
    {"d4 15: 119.915, float 119.9150009", 1, 9, 9, 15, "119.92"},
    {"d4 15: 110.015, float 110.0149994", 1, 0, 0, 15, "110.01"},
    {"d4 15: 112.315, float 112.3150024", 1, 2, 3, 15, "112.32"},
    {"d4 10: 136.910, float 136.9100037", 3, 6, 9, 10, "136.91"},
    {"d3 10: 118.105, float 118.1050034", 1, 8, 10, 5, "118.11"},
    {"d3 14: 120.145, float 120.1449966", 2, 0, 14, 5, "120.14"},
    {"d3 15: 118.159, float 118.1589966", 1, 8, 15, 9, "118.16"},
    {"d3 12: 118.125 exactly, away from zero", 1, 8, 12, 5, "118.13"},
    {"d3 12: 100.125 exactly, away from zero", 0, 0, 12, 5, "100.13"},
    {"d3 12: 199.125 exactly, away from zero", 9, 9, 12, 5, "199.13"},
    {"d3 12, d4 15: 118.1215, float 118.1214981", 1, 8, 12, 15, "118.12"},
    {"d1 10: seven characters", 10, 1, 2, 3, "1101.23"},
    {"d2 15: seven characters", 1, 15, 0, 0, "1115.00"},
    {"d1 15: 1159.99, float 1159.98999", 15, 9, 9, 9, "1159.99"},
    {"d2 10, d3 12: 1110.125 exactly, away from zero", 1, 10, 12, 5, "1110.13"},
    {"all fifteen: 11515.1515, float 11515.15137, cut", 15, 15, 15, 15, "11515.1"},
    {"d1 12, d2 11: 11211.01, float 11211.00977, cut", 12, 11, 0, 1, "11211.0"},
    {"d1 and d2 10: 11010.00, cut", 10, 10, 0, 0, "11010.0"},
    {"d3 and d4 10: 112.1010, float 112.1009979", 1, 2, 10, 10, "112.10"},
    {"d3 and d4 15: 112.1515, float 112.1514969", 1, 2, 15, 15, "112.15"},
};

TEST(frequency_readout, edge_cases) {
  GuardedText buffer(8);
  ELEMENT_STRING element;
  for (const Edge& e : kEdges) {
    SCOPED_TRACE(e.name);
    uint32_t v = uint32_t(e.d1) << 12 | uint32_t(e.d2) << 8 | uint32_t(e.d3) << 4 | uint32_t(e.d4);
    EXPECT_EQ(show(kWindows[0], element, buffer, v), 13.0);
    EXPECT_EQ(buffer.text(), e.text);
    EXPECT_TRUE(buffer.guard_intact());
  }
}

TEST(frequency_readout, upper_sixteen_bits_are_ignored) {
  const uint32_t uppers[] = {0x0001, 0x0010, 0x8000, 0xFFFF, 0x1234, 0xABCD, 0x7FFF};
  GuardedText buffer(8);
  ELEMENT_STRING element;
  for (const Window& w : kWindows) {
    for (uint32_t low : {0x1825u, 0x0000u, 0x9999u, 0x182Fu, 0xA123u, 0xFFFFu, 0x3690u}) {
      show(w, element, buffer, low);
      std::string plain = buffer.text();
      for (uint32_t upper : uppers) {
        SCOPED_TRACE(testing::Message() << w.name << std::hex << " 0x" << (upper << 16 | low));
        EXPECT_EQ(show(w, element, buffer, upper << 16 | low), 13.0);
        EXPECT_EQ(buffer.text(), plain);
      }
    }
  }
}

TEST(frequency_readout, writes_only_its_own_element_text) {
  GuardedText buffer(8);
  ELEMENT_STRING element = com1_active_text;
  buffer.attach(element);
  element.source_var[0].var_value.n = 0x1825;
  ELEMENT_STRING before = element;
  com1_active_text_cb(&element);
  EXPECT_EQ(std::memcmp(&before, &element, sizeof element), 0);
  EXPECT_EQ(buffer.text(), "118.25");
}

}  // namespace
