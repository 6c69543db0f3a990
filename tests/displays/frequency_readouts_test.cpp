/*
** The eight frequency windows: every 16-bit value against an expectation built
** here from its digits, upper bits ignored, the result, and the buffer bound.
*/
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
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

/* The window's text for a value, built without the module's formatter: directly
   from the digits while all are decimal; otherwise from the longer text that
   "1%d%d.%d%d" makes, parsed, narrowed to a float and printed with two decimals,
   and cut to the seven characters of the window when two or more digits exceed 9. */
std::string expected_text(uint32_t v) {
  int d[4] = {int((v >> 12) & 0xF), int((v >> 8) & 0xF), int((v >> 4) & 0xF), int(v & 0xF)};
  int above_nine = 0;
  for (int digit : d) above_nine += digit > 9;
  if (above_nine == 0) {
    return std::string{'1', char('0' + d[0]), char('0' + d[1]), '.', char('0' + d[2]), char('0' + d[3])};
  }
  std::string intermediate =
      "1" + std::to_string(d[0]) + std::to_string(d[1]) + "." + std::to_string(d[2]) + std::to_string(d[3]);
  float mhz = static_cast<float>(std::strtod(intermediate.c_str(), nullptr));
  char full[64];
  std::snprintf(full, sizeof full, "%.2f", static_cast<double>(mhz));
  std::string text = full;
  if (above_nine >= 2 && text.size() > 7) text.resize(7);
  return text;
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
      std::string expected = expected_text(v);
      bool ok = buffer.guard_intact() && buffer.text() == expected && result == 13.0;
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

const Edge kEdges[] = {
    {"118.25", 1, 8, 2, 5, "118.25"},
    {"136.90", 3, 6, 9, 0, "136.90"},
    {"all zero", 0, 0, 0, 0, "100.00"},
    {"all nine", 9, 9, 9, 9, "199.99"},
    {"d4 15: float just below 118.215", 1, 8, 2, 15, "118.21"},
    {"d3 10: 118.105", 1, 8, 10, 5, "118.11"},
    {"d1 10: seven characters", 10, 1, 2, 3, "1101.23"},
    {"d2 15: seven characters", 1, 15, 0, 0, "1115.00"},
    {"all fifteen: cut to seven", 15, 15, 15, 15, "11515.1"},
    {"d1 and d2 above nine: cut", 12, 11, 0, 1, "11211.0"},
    {"d3 and d4 above nine", 1, 2, 10, 10, "112.10"},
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
