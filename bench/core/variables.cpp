/*
** The variable catalogue, value parsing and the store.
*/
#include "bench/core/variables.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace bench {

namespace {

/* The default flight state: what `make run` shows. */
// clang-format off
constexpr VariableInfo kCatalogue[] = {
    {23, "COM1 active frequency", VarType::bcd32, "MHz", "radios", 0x1825},
    {617, "COM1 standby frequency", VarType::bcd32, "MHz", "radios", 0x2150},
    {870, "COM2 active frequency", VarType::bcd32, "MHz", "radios", 0x2485},
    {871, "COM2 standby frequency", VarType::bcd32, "MHz", "radios", 0x1910},
    {24, "NAV1 active frequency", VarType::bcd32, "MHz", "radios", 0x1050},
    {872, "NAV1 standby frequency", VarType::bcd32, "MHz", "radios", 0x1390},
    {27, "NAV2 active frequency", VarType::bcd32, "MHz", "radios", 0x1570},
    {873, "NAV2 standby frequency", VarType::bcd32, "MHz", "radios", 0x0820},
    {874, "COM1 selected", VarType::float64, "switch", "radios", 1},
    {875, "COM2 selected", VarType::float64, "switch", "radios", 0},
    {876, "COM1 and COM2 selected", VarType::float64, "switch", "radios", 0},
    {49, "NAV1 receiver signal", VarType::float64, "switch", "navigation", 1},
    {58, "NAV2 receiver signal", VarType::float64, "switch", "navigation", 1},
    {40, "CDI 1 deflection", VarType::float64, "-127..127", "navigation", -40},
    {50, "CDI 2 deflection", VarType::float64, "-127..127", "navigation", 25},
    {31, "NAV1 DME distance", VarType::float64, "NM", "navigation", 12.4},
    {32, "NAV1 DME speed", VarType::float64, "kt", "navigation", 118},
    {35, "NAV2 DME distance", VarType::float64, "NM", "navigation", 34.8},
    {36, "NAV2 DME speed", VarType::float64, "kt", "navigation", 122},
    {81, "heading", VarType::float64, "degrees", "navigation", 275},
    {832, "ground speed", VarType::float64, "m/s", "navigation", 61.7},
    {374, "MIN value", VarType::float64, "min", "navigation", 6},
    {773, "avionics power", VarType::float64, "switch", "power", 1},
};
// clang-format on

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  // Still a view into the caller's characters. A carriage return is cut at the end only, where a
  // CR LF line leaves one.
  return s;
}

/* An integer as written: optional sign, decimal or 0x hexadecimal digits. */
struct Integer {
  bool shaped = false; /* the text is an integer, whether or not it fits */
  // Empty with shaped set: an integer too large or without an exact double. Empty without it: not
  // an integer, and the caller may try another notation.
  std::optional<double> value;
};

Integer parse_integer(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  // A bare "0x" stays decimal and is turned away at the x.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  if (s.empty()) return {};
  for (char c : s)
    if (!(base == 16 ? std::isxdigit(static_cast<unsigned char>(c)) : (c >= '0' && c <= '9'))) return {};
  uint64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
  // The characters are known to be digits, so what fails here is a number beyond 64 bits: still
  // shaped, but without a value.
  if (ec != std::errc() || end != s.data() + s.size()) return {true, std::nullopt};
  // The conversion may round, so the result is converted back and compared: 9007199254740993
  // becomes 9007199254740992 and is refused, 9007199254740994 passes. The test against 2^64 comes
  // first because converting that double back to uint64_t is undefined.
  double d = static_cast<double>(v);
  /* beyond 2^53 not every integer has a double; refuse those rather than round, in
     either notation */
  if (d >= 18446744073709551616.0 || static_cast<uint64_t>(d) != v) return {true, std::nullopt};
  // The sign is applied to the double, so "-0" gives -0.0.
  return {true, negative ? -d : d};
}

std::optional<double> parse_decimal(std::string_view s, bool& out_of_range) {
  out_of_range = false;
  // The special values are matched by name first, since the character check below turns away
  // letters other than e and E, and with them the further words and hexadecimal floats strtod
  // would take.
  if (s == "nan" || s == "NaN" || s == "+nan") return std::numeric_limits<double>::quiet_NaN();
  if (s == "-nan") return -std::numeric_limits<double>::quiet_NaN();
  if (s == "inf" || s == "+inf") return std::numeric_limits<double>::infinity();
  if (s == "-inf") return -std::numeric_limits<double>::infinity();
  for (char c : s)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
      return std::nullopt;
  // strtod needs a terminator, which a string_view does not promise.
  std::string text(s);
  char* end = nullptr;
  // strtod sets errno on a range error but does not clear it, so an old ERANGE would be taken for
  // this call's.
  errno = 0;
  double v = std::strtod(text.c_str(), &end);
  // The whole text must be used: "1.2.3" stops at the second point and is refused.
  if (end != text.c_str() + text.size() || text.empty()) return std::nullopt;
  /* a finite text that overflows is an error; infinity is written inf */
  if (errno == ERANGE && std::isinf(v)) {
    // 1e400 ends here. A text too small for a double also sets ERANGE but is not infinite, so it
    // is accepted as what strtod returns.
    out_of_range = true;
    return std::nullopt;
  }
  return v;
}

/* Megahertz for a frequency variable, 100.00 to 199.99, read from the digits as
   typed: the radio holds two decimals, so further digits are cut, never rounded
   into the next channel (136.975 is 136.97). A comma stands for the point, as a
   European keyboard writes it. */
Result<double> parse_megahertz(uint32_t id, std::string_view s) {
  auto refuse = [&]() -> Result<double> {
    return fail("variable " + std::to_string(id) +
                " is a frequency: give MHz from 100.00 to 199.99, or the raw value as 0x... "
                "(0x2150 is 121.50)");
  };
  size_t point = s.find_first_of(".,");
  // Without a point this is no megahertz value; parse_value() has taken whole numbers as raw
  // values before.
  if (point == std::string_view::npos) return refuse();
  std::string_view whole = s.substr(0, point), fraction = s.substr(point + 1);
  auto digits = [](std::string_view d) {
    for (char c : d)
      if (c < '0' || c > '9') return false;
    return true;
  };
  while (whole.size() > 3 && whole.front() == '0') whole.remove_prefix(1);
  // A second point or comma lands in the fraction and fails the digit check; an empty fraction
  // passes, so "118." is 118.00.
  if (whole.size() != 3 || whole[0] != '1' || !digits(whole) || !digits(fraction)) return refuse();
  // A decimal that was not typed counts as 0: 121.5 gives 0x2150.
  auto digit = [&](size_t i) { return static_cast<uint32_t>(i < fraction.size() ? fraction[i] - '0' : 0); };
  // The leading 1 is implied and not stored. For 136.975 the digits 3, 6, 9 and 7 give 0x3697, and
  // the last 5 is not read.
  uint32_t v = static_cast<uint32_t>(whole[1] - '0') << 12 | static_cast<uint32_t>(whole[2] - '0') << 8 |
               digit(0) << 4 | digit(1);
  return static_cast<double>(v);
}

}  // namespace

std::span<const VariableInfo> variable_catalogue() { return kCatalogue; }

// Null for an identifier outside the catalogue; otherwise a pointer into the static table, valid
// for the whole run.
const VariableInfo* find_variable(uint32_t id) {
  for (const VariableInfo& v : kCatalogue)
    if (v.id == id) return &v;
  return nullptr;
}

std::optional<uint32_t> parse_id(std::string_view text) {
  auto v = parse_integer(trim(text)).value;
  // Malformed text and integers without a value both arrive as empty. The range check must precede
  // the cast, and a double holds each 32-bit integer exactly.
  if (!v || *v < 0 || *v > 4294967295.0) return std::nullopt;
  return static_cast<uint32_t>(*v);
}

Result<double> parse_value(uint32_t id, std::string_view text) {
  text = trim(text);
  const VariableInfo* info = find_variable(id);
  bool bcd = info != nullptr && info->type == VarType::bcd32;
  if (info == nullptr) return fail("unknown variable " + std::to_string(id));
  // Integers are tried first, which makes "0x2150" a raw value for a frequency variable, while
  // "121.50" is not shaped as an integer and goes on to parse_megahertz().
  Integer integer = parse_integer(text);
  if (integer.shaped) {
    if (!integer.value)
      return fail("'" + std::string(text) +
                  "' has no exact 64-bit float (above 2^53 not every whole number has one)");
    if (bcd && (*integer.value < 0 || *integer.value > 4294967295.0))
      return fail("variable " + std::to_string(id) + " holds a 32-bit frequency; " + std::string(text) +
                  " does not fit");
    return *integer.value;
  }
  // A frequency does not reach parse_decimal(), so nan, inf and exponents are refused for it.
  if (bcd) return parse_megahertz(id, text);
  bool out_of_range = false;
  auto decimal = parse_decimal(text, out_of_range);
  if (out_of_range)
    return fail("'" + std::string(text) + "' is beyond the range of a 64-bit float (write inf for infinity)");
  if (!decimal) return fail("'" + std::string(text) + "' is not a number");
  return *decimal;
}

std::string bcd_to_mhz_text(uint32_t v) {
  char text[16];
  // 0x1825 gives "118.25"; bits above the low 16 are ignored. A nibble above 9 prints as two
  // digits, and even 0xFFFF, "11515.1515", fits the buffer.
  std::snprintf(text, sizeof text, "1%u%u.%u%u", (v >> 12) & 0xF, (v >> 8) & 0xF, (v >> 4) & 0xF, v & 0xF);
  return text;
}

VariableStore::VariableStore() {
  for (const VariableInfo& v : kCatalogue) values_[v.id] = v.default_value;
}

VariableStore VariableStore::empty() {
  // The constructor fills in the defaults, so they are cleared again; get() then answers 0 for
  // every identifier until set() is called.
  VariableStore store;
  store.values_.clear();
  return store;
}

double VariableStore::get(uint32_t id) const {
  // find() rather than [], which would add an entry for each unknown identifier read.
  auto it = values_.find(id);
  return it == values_.end() ? 0.0 : it->second;
}

// Adds or overwrites without asking the catalogue or checking the value, so get_bcd() has to check
// the range itself.
void VariableStore::set(uint32_t id, double value) { values_[id] = value; }

uint32_t VariableStore::get_bcd(uint32_t id) const {
  double v = get(id);
  // Written as a negated range so that NaN, which fails both comparisons, also gives 0; casting
  // such values to uint32_t would be undefined. A fraction within range is cut off.
  if (!(v >= 0.0 && v <= 4294967295.0)) return 0;
  return static_cast<uint32_t>(v);
}

}  // namespace bench
