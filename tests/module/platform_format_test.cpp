/*
** The module's "%f" formatting where Windows is absent: exact halves rounded away
** from zero as msvcrt rounds them, everything else as the C library prints it.
*/
#include <gtest/gtest.h>

#include <cstring>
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
};

TEST(platform_format, exact_halves_round_away_from_zero_and_the_rest_as_printf) {
  for (const Case& c : kCases) {
    char out[64] = {};
    platform_format_double(out, sizeof out, c.format, c.value);
    EXPECT_EQ(std::string(out), c.text) << c.format << " of " << c.value;
  }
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
