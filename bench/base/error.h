/*
** The bench's one error type: a message for the user and the exit status that goes
** with it (2 for bad input or a module that cannot be used, 1 for a failed expectation).
*/
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace bench {

class BenchError : public std::runtime_error {
 public:
  explicit BenchError(const std::string& message, int exit_status = 2)
      : std::runtime_error(message), exit_status_(exit_status) {}
  int exit_status() const { return exit_status_; }

 private:
  int exit_status_;
};

/* Outside text as a message may show it: control bytes as \xNN, so that a NUL
   cannot cut a message short nor an escape sequence reach the terminal. */
inline std::string printable(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7f) {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace bench
