/*
** The x87 mode the Windows bench runs the module under: a precision and a rounding
** direction, as `--x87 PRECISION[,ROUNDING]` names them, the control word they make,
** and a scope that holds a control word for its length.
*/
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/x87.h"

namespace bench {

enum class X87Rounding { nearest, down, up, zero };

/* The default is what a simulator built by Microsoft's compiler runs under: 53 bits,
   rounding to nearest (MinGW's runtime would leave 64 bits). */
struct X87Mode {
  int precision = 53; /* 24, 53 or 64 bits */
  X87Rounding rounding = X87Rounding::nearest;
  bool operator==(const X87Mode&) const = default;
};

/* "53", "24,down": precision 24, 53 or 64, rounding nearest, down, up or zero.
   Throws BenchError. */
X87Mode parse_x87_mode(std::string_view text);

/* The mode as parse_x87_mode reads it: "53,nearest". */
std::string x87_mode_text(X87Mode mode);

/* `base` (its exception masks and the rest) with the mode's precision and rounding. */
uint16_t x87_word(X87Mode mode, uint16_t base);

/* Whether this build computes on the x87 unit, and why the option is refused where not. */
inline constexpr bool kHasX87 = HOST_HAS_X87 != 0;
inline constexpr const char* kNoX87 = "--x87 is for the Windows bench: this bench's module computes in SSE2";

/* Puts a control word in place for its length and the previous one back after;
   none leaves the word alone. */
class X87Scope {
 public:
  explicit X87Scope(std::optional<uint16_t> word) : active_(word.has_value()) {
    if (!active_) return;
    saved_ = x87_control_word();
    x87_set_control_word(*word);
  }
  ~X87Scope() {
    if (active_) x87_set_control_word(saved_);
  }
  X87Scope(const X87Scope&) = delete;
  X87Scope& operator=(const X87Scope&) = delete;

 private:
  bool active_;
  uint16_t saved_ = 0;
};

}  // namespace bench
