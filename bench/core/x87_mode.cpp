/*
** Reading `--x87 PRECISION[,ROUNDING]` and making its control word.
*/
#include "bench/core/x87_mode.h"

#include <string>

#include "bench/base/error.h"

namespace bench {

namespace {

// Turns the option's text into an X87Mode, a mode back into text, and a mode into a control word.
// Parsing accepts exact words only and throws BenchError with this usage line for anything else.
constexpr const char* kUsage =
    "--x87 takes PRECISION[,ROUNDING]: 24, 53 or 64 bits, and nearest, down, up or zero";

}  // namespace

X87Mode parse_x87_mode(std::string_view text) {
  // Without a comma find() gives npos and the whole text is the precision. "53,down" splits into
  // "53" and "down"; "53," leaves an empty rounding, which is refused rather than read as nearest.
  std::string_view precision = text.substr(0, text.find(','));
  std::string_view rounding = precision.size() < text.size() ? text.substr(precision.size() + 1) : "nearest";
  X87Mode mode;
  if (precision == "24")
    mode.precision = 24;
  else if (precision == "53")
    mode.precision = 53;
  else if (precision == "64")
    mode.precision = 64;
  else
    throw BenchError(std::string(kUsage) + ", not \"" + printable(text) + "\"");
  if (rounding == "nearest")
    mode.rounding = X87Rounding::nearest;
  else if (rounding == "down")
    mode.rounding = X87Rounding::down;
  else if (rounding == "up")
    mode.rounding = X87Rounding::up;
  else if (rounding == "zero")
    mode.rounding = X87Rounding::zero;
  else
    throw BenchError(std::string(kUsage) + ", not \"" + printable(text) + "\"");
  return mode;
}

std::string x87_mode_text(X87Mode mode) {
  static constexpr const char* kRoundings[] = {"nearest", "down", "up", "zero"}; /* ORDER X87Rounding */
  // The enum's value is the index, so the table must follow any change to X87Rounding.
  return std::to_string(mode.precision) + "," + kRoundings[static_cast<int>(mode.rounding)];
}

uint16_t x87_word(X87Mode mode, uint16_t base) {
  // A precision other than 24 or 64 counts as 53.
  uint16_t precision = mode.precision == 24   ? kX87Precision24
                       : mode.precision == 64 ? kX87Precision64
                                              : kX87Precision53;
  uint16_t rounding = kX87RoundNearest;
  switch (mode.rounding) {
    case X87Rounding::nearest: rounding = kX87RoundNearest; break;
    case X87Rounding::down: rounding = kX87RoundDown; break;
    case X87Rounding::up: rounding = kX87RoundUp; break;
    case X87Rounding::zero: rounding = kX87RoundZero; break;
  }
  // Both fields are cleared before the new bits go in, or old ones would mix with them; the other
  // bits of base stay.
  return static_cast<uint16_t>((base & ~(kX87PrecisionMask | kX87RoundingMask)) | precision | rounding);
}

}  // namespace bench
