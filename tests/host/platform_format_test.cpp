/*
** The module's "%f" formatting where Windows is absent: exact halves rounded away
** from zero as msvcrt rounds them, everything else as the C library prints it.
*/
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "host/platform.h"

namespace {

struct Case {
  const char* format;
  double value;
  const char* text;
};

const Case kCases[] = {
    /* the held readouts' format */
    {"%03.0f", 2.5, "003"},
    {"%03.0f", 0.5, "001"},
    {"%03.0f", 1.5, "002"},
    {"%03.0f", 3.5, "004"},
    {"%03.0f", -0.5, "-01"},
    {"%03.0f", -2.5, "-03"},
    {"%03.0f", 9.5, "010"},
    {"%03.0f", 999.5, "1000"},
    {"%03.0f", 2.4999998, "002"},
    {"%03.0f", 2.5000002, "003"},
    {"%03.0f", -0.4, "-00"},
    {"%03.0f", 0.0, "000"},
    {"%.0f", 4503599627370494.5, "4503599627370495"},
    /* the frequency windows' format */
    {"%.2f", 118.125, "118.13"},
    {"%.2f", 118.375, "118.38"},
    {"%.2f", 0.125, "0.13"},
    {"%.2f", -0.125, "-0.13"},
    {"%.2f", 118.12, "118.12"},
    {"%.2f", 2.675, "2.67"}, /* just below 2.675 in binary: no half */
    {"%.2f", 118.21499633789062, "118.21"},
    /* flags and width, as printf gives them */
    {"%.1f", 0.25, "0.3"},
    {"%.1f", 0.75, "0.8"},
    {"%+.0f", 2.5, "+3"},
    {"% .0f", 0.5, " 1"},
    {"%-5.0f", 2.5, "3    "},
    {"%5.1f", 0.25, "  0.3"},
    {"%05.1f", -0.25, "-00.3"},
    {"%#.0f", 2.5, "3."},
    {"%f", 0.5, "0.500000"},
    /* ties far to the right, and values too small or too odd to be one */
    {"%.20f", 0x1p-21, "0.00000047683715820313"},
    {"%.19f", 0x1p-21, "0.0000004768371582031"},
    {"%.2f", 5e-324, "0.00"},
    {"%.2f", -0.0, "-0.00"},
    {"%.0f", 0x1p52 + 1, "4503599627370497"},
};

TEST(platform_format, exact_halves_round_away_from_zero_and_the_rest_as_printf) {
  for (const Case& c : kCases) {
    char out[64] = {};
    platform_format_double(out, sizeof out, c.format, c.value);
    EXPECT_EQ(std::string(out), c.text) << c.format << " of " << c.value;
  }
}

/* Against the C library on many values, each format: the same text, except where
   the value is exactly halfway (the C library's own exact digits show a 5 and
   nothing after it): there, those digits rounded up in magnitude. */
TEST(platform_format, every_value_as_the_c_library_prints_it_but_its_ties) {
  std::mt19937_64 random(20261225);
  std::uniform_int_distribution<int> decimals(0, 6);
  const char* formats[] = {"%.0f",    "%.1f",   "%.2f",  "%.3f", "%03.0f",
                           "%+08.2f", "%-9.1f", "%#.0f", "%.6f", "%.19f"};
  int ties = 0;
  for (int n = 0; n < 200000; ++n) {
    double v;
    switch (n % 4) {
      case 0: v = static_cast<double>(static_cast<float>(random() % 200000) / 1000.0f); break; /* readouts */
      case 1:
        v = static_cast<double>(random() % 100000) / std::pow(2.0, decimals(random));
        break; /* halves */
      case 2:
        v = std::ldexp(static_cast<double>(random() >> 11), static_cast<int>(random() % 160) - 140);
        break;
      default: {
        uint64_t bits = random();
        std::memcpy(&v, &bits, sizeof v);
      }
    }
    if (random() % 2) v = -v;
    const char* format = formats[n % (sizeof formats / sizeof *formats)];
    char ours[512], theirs[512];
    platform_format_double(ours, sizeof ours, format, v);
    std::snprintf(theirs, sizeof theirs, format, v);
    const char* dot = std::strchr(format, '.');
    const int precision = std::atoi(dot + 1);
    char exact[2048];
    std::snprintf(exact, sizeof exact, "%.*f", precision + 1100, std::fabs(v));
    const char* point = std::strchr(exact, '.');
    const bool tie = std::isfinite(v) && point[precision + 1] == '5' &&
                     std::strspn(point + precision + 2, "0") == std::strlen(point + precision + 2);
    if (!tie) {
      ASSERT_STREQ(ours, theirs) << format << " of " << v;
      continue;
    }
    /* the exact digits up to the last place kept, one more in that place */
    std::string away(exact, static_cast<size_t>(point - exact) + (precision > 0 ? precision + 1 : 0));
    int i = static_cast<int>(away.size()) - 1;
    for (; i >= 0 && (away[i] == '.' || away[i] == '9'); --i)
      if (away[i] == '9') away[i] = '0';
    if (i < 0)
      away.insert(0, "1");
    else
      ++away[i];
    ASSERT_NE(std::strstr(ours, away.c_str()), nullptr) << format << " of " << v << ", a tie: " << ours;
    ASSERT_LE(std::strlen(ours), std::strlen(theirs) + 1) << format << " of " << v;
    ++ties;
  }
  EXPECT_GT(ties, 1000);
}

TEST(platform_format, cuts_to_the_buffer_and_always_terminates) {
  struct Cut {
    uint32_t size;
    const char* text;
  };
  for (Cut c : {Cut{3, "11"}, Cut{7, "118.13"}, Cut{1, ""}}) {
    char out[16];
    std::memset(out, 'x', sizeof out);
    platform_format_double(out, c.size, "%.2f", 118.125);
    EXPECT_EQ(std::string(out), c.text) << "size " << c.size;
    EXPECT_EQ(out[c.size], 'x') << "size " << c.size << ": nothing past the buffer";
  }
  char untouched = 'x';
  platform_format_double(&untouched, 0, "%.2f", 118.125);
  EXPECT_EQ(untouched, 'x');
}

}  // namespace
