/*
** The variable catalogue and store: every host variable the gauge reads, with a
** readable name, the form in which the host delivers it, its unit and the value of
** the bench's default flight state. Unknown identifiers read as 0.
*/
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "bench/base/result.h"

namespace bench {

enum class VarType {
  bcd32,   /* 32-bit integer of four binary-coded digits: 1d1d2.d3d4 MHz */
  float64, /* 64-bit float */
};

struct VariableInfo {
  uint32_t id;
  const char* name;
  VarType type;
  const char* unit;
  const char* group;    /* radios, navigation, power */
  double default_value; /* bcd32: the raw 32-bit value */
};

std::span<const VariableInfo> variable_catalogue();
const VariableInfo* find_variable(uint32_t id);

/* A value as written on the command line or in a scenario: decimal or 0x
   hexadecimal integers, decimals, nan, inf, -inf, -0.0. For a frequency
   variable, a decimal with a point is taken as MHz (118.25 → 0x1825) and an
   integer as the raw 32-bit value. The identifier must be one of the catalogue's;
   an integer that no double holds exactly and a finite text beyond a double's range are refused
   rather than rounded. Returns the value or the reason it is refused. */
Result<double> parse_value(uint32_t id, std::string_view text);
std::optional<uint32_t> parse_id(std::string_view text);

/* The frequency a binary-coded value shows when its digits are valid, e.g. "118.25". */
std::string bcd_to_mhz_text(uint32_t value);

class VariableStore {
 public:
  VariableStore(); /* the default flight state */
  static VariableStore empty();

  double get(uint32_t id) const;
  void set(uint32_t id, double value);
  uint32_t get_bcd(uint32_t id) const;
  const std::map<uint32_t, double>& values() const { return values_; }

 private:
  std::map<uint32_t, double> values_;
};

}  // namespace bench
