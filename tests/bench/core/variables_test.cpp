/*
** Values as written on the command line and in scenarios, and the catalogue.
*/
#include "bench/core/variables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "bench/core/page_api.h"

using bench::parse_value;

// Expected values are doubles even for the frequency variables, whose digits are stored as a whole
// number: for variable 23 the texts 118.25, 0x1825 and 6181 all give 6181.
TEST(variable_value, accepted_forms_parse_to_their_numbers) {
  struct Case {
    uint32_t id;
    const char* text;
    double expected;
  } cases[] = {
      {81, "275", 275},
      {81, "-5", -5},
      {81, "0x10", 16},
      {81, "359.6", 359.6},
      {81, "inf", INFINITY},
      {81, "-inf", -INFINITY},
      {81, "1e3", 1000},
      {23, "0x1825", 0x1825},
      {23, "118.25", 0x1825},
      {617, "121.5", 0x2150},
      {873, "108.20", 0x0820},
      {23, "6181", 6181},
      {23, "0xFFFFFFFF", 4294967295.0},
      {81, "9007199254740992", 9007199254740992.0},
      {81, "-0x20000000000000", -9007199254740992.0},
      {81, "10000000000000000", 1e16}, /* above 2^53 but held exactly */
      {81, "1e308", 1e308},
  };
  for (const Case& c : cases) {
    auto v = parse_value(c.id, c.text);
    // Fatal, because the next line dereferences the result.
    ASSERT_TRUE(v) << c.text << ": " << v.why();
    // Exact equality is intended: an accepted value has to arrive without rounding. Infinity
    // equals itself, so it fits in this table; NaN does not and has its own test.
    EXPECT_EQ(*v, c.expected) << c.text;
  }
}

// Zero is taken here although no variable has that number: parse_id checks the form and the range,
// not the catalogue. A minus sign is refused, not wrapped round to a large number.
TEST(variable_id, every_32_bit_identifier_is_taken_and_nothing_beyond) {
  EXPECT_EQ(bench::parse_id("0xFFFFFFFF"), 4294967295u);
  EXPECT_EQ(bench::parse_id("4294967295"), 4294967295u);
  EXPECT_EQ(bench::parse_id("0"), 0u);
  EXPECT_FALSE(bench::parse_id("0x100000000"));
  EXPECT_FALSE(bench::parse_id("-1"));
}

// Digits past the second decimal are dropped: 118.999 gives 0x1899, where rounding would give
// 119.00, or 0x1900. Missing decimals count as zero, so "121." is 0x2100, and a leading zero or
// blanks around the number do no harm.
TEST(variable_value, a_typed_frequency_is_cut_to_the_channel_it_names_never_rounded_into_the_next) {
  struct Case {
    uint32_t id;
    const char* text;
    double expected;
  } cases[] = {
      {617, "136.975", 0x3697},                          /* a 25 kHz channel, shown as the radio shows it */
      {617, "118.999", 0x1899}, {871, "121,50", 0x2150}, /* a comma decimal */
      {871, "121,5", 0x2150},   {23, "121.", 0x2100},    {23, "0121.25", 0x2125},
      {24, " 108.05 ", 0x0805}, {27, "199.99", 0x9999},  {27, "100.00", 0x0000},
  };
  for (const Case& c : cases) {
    auto v = parse_value(c.id, c.text);
    ASSERT_TRUE(v) << c.text << ": " << v.why();
    EXPECT_EQ(*v, c.expected) << c.text;
  }
}

TEST(variable_value, nan_and_negative_zero_keep_what_they_are) {
  // NaN is unequal to everything, itself included, so it has to be tested with isnan.
  EXPECT_TRUE(std::isnan(*parse_value(773, "nan")));
  double z = *parse_value(773, "-0.0");
  EXPECT_EQ(z, 0.0);
  // -0.0 compares equal to 0.0; the sign bit is what tells them apart.
  EXPECT_TRUE(std::signbit(z));
}

// Variable 81 takes any float, so its rows are broken syntax. Variable 23 also refuses what is a
// good number but no frequency, such as nan or 1.21e2. 99.995 is refused too, not rounded up to
// 100.00.
TEST(variable_value, malformed_or_unfitting_values_are_refused_with_a_reason) {
  struct Case {
    uint32_t id;
    const char* text;
  } cases[] = {{81, ""},       {81, "abc"},         {81, "12x"},
               {81, "0x"},     {81, "1.2.3"},       {23, "nan"},
               {23, "inf"},    {23, "-inf"},        {23, "-0.0"},
               {23, "99.995"}, {23, "200.5"},       {23, "1.21e2"},
               {23, ".50"},    {23, "121.5.0"},     {23, "121,5,0"},
               {23, "121.-5"}, {23, "99.99"},       {23, "200.00"},
               {23, "-1"},     {23, "0x100000000"}, {23, "99999999999999999999"}};
  for (const Case& c : cases) {
    auto v = parse_value(c.id, c.text);
    ASSERT_FALSE(v) << c.text;
    EXPECT_FALSE(v.why().empty()) << c.text;
  }
}

// A double holds each whole number up to 2^53. 9007199254740993 is 2^53 + 1 and lies between two
// doubles, and 0x20000000000001 is the same number in hexadecimal, so both must give the same
// reason.
TEST(variable_value, values_that_would_be_rounded_or_dropped_are_refused_alike_in_every_notation) {
  struct Case {
    uint32_t id;
    const char* text;
    // Searched for anywhere in the reason, so it may be just a part of it.
    const char* says;
  } cases[] = {
      {81, "9007199254740993", "has no exact 64-bit float"},
      {81, "0x20000000000001", "has no exact 64-bit float"},
      {81, "-9007199254740993", "has no exact 64-bit float"},
      {81, "18446744073709551615", "has no exact 64-bit float"},
      {81, "1e999", "beyond the range of a 64-bit float (write inf"},
      {81, "-1e999", "beyond the range of a 64-bit float"},
      {23, "nan",
       "variable 23 is a frequency: give MHz from 100.00 to 199.99, or the raw value as 0x... (0x2150 is "
       "121.50)"},
      {999, "5", "unknown variable 999"},
      {0, "0", "unknown variable 0"},
  };
  for (const Case& c : cases) {
    auto v = parse_value(c.id, c.text);
    ASSERT_FALSE(v) << c.text;
    EXPECT_NE(v.why().find(c.says), std::string::npos) << c.text << ": " << v.why();
  }
}

TEST(variable_catalogue, every_variable_is_listed_once_with_a_name) {
  std::set<uint32_t> ids;
  for (const auto& v : bench::variable_catalogue()) {
    // insert reports false in second when the number was already there, which catches a duplicate.
    EXPECT_TRUE(ids.insert(v.id).second) << v.id;
    EXPECT_STRNE(v.name, "");
  }
  for (uint32_t id : {23u, 617u, 870u, 871u, 24u, 872u, 27u,  873u, 874u, 875u, 876u, 49u,
                      58u, 31u,  32u,  35u,  36u, 773u, 832u, 81u,  374u, 40u,  50u})
    EXPECT_TRUE(ids.count(id)) << id;
  // Together with the 23 numbers above this fixes the exact set: a new variable has to be added to
  // that list and to this count.
  EXPECT_EQ(ids.size(), 23u);
}

// A fresh store already holds 118.25 in variable 23. Neither -1 nor NaN can be converted to an
// unsigned number, so get_bcd reads both as 0.
TEST(variable_store, unknown_identifiers_read_as_zero_and_frequencies_as_their_bits) {
  bench::VariableStore store;
  EXPECT_EQ(store.get(99999), 0.0);
  EXPECT_EQ(store.get_bcd(23), 0x1825u);
  store.set(23, -1);
  EXPECT_EQ(store.get_bcd(23), 0u);
  store.set(23, NAN);
  EXPECT_EQ(store.get_bcd(23), 0u);
}

/* The cases the page's own check (web/values.js) is held to as well. */
TEST(variable_value, the_page_and_the_bench_take_and_refuse_the_same_values) {
  std::ifstream in(MORVALTINE_SOURCE_DIR "/tests/bench/core/value_cases.json");
  ASSERT_TRUE(in) << "value_cases.json";
  const auto table = nlohmann::json::parse(in);
  // An empty table would let the loop below pass without checking anything.
  ASSERT_GT(table["cases"].size(), 0u);
  for (const auto& c : table["cases"]) {
    const uint32_t id = c["id"];
    const std::string text = c["text"], type = c["type"];
    SCOPED_TRACE(std::to_string(id) + " \"" + text + "\"");
    const bench::VariableInfo* info = bench::find_variable(id);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(type, info->type == bench::VarType::bcd32 ? "bcd32" : "float64");
    auto checked = bench::check_variable(id, text);
    // A case without "why" has to be accepted; with it, the value has to be refused and the reason
    // has to contain that text.
    if (!c.contains("why")) {
      EXPECT_TRUE(checked) << checked.why().reason;
    } else {
      ASSERT_FALSE(checked);
      EXPECT_NE(checked.why().reason.find(c["why"].get<std::string>()), std::string::npos)
          << checked.why().reason;
    }
  }
}
