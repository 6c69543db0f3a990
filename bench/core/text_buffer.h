/*
** The text buffer the host gives each string element: its capacity, then guard bytes
** that nothing may write (poisoned where AddressSanitizer runs), refilled before
** every callback so that a text left without its terminator shows.
*/
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace bench {

/* Every string element gets a text buffer of this many bytes, the longest text that
   Morvaltine's callbacks write (a frequency window or the heading) with its
   terminator. The record carries no capacity; the buffer is the host's. */
inline constexpr size_t kTextCapacity = 8;

class TextBuffer {
 public:
  static constexpr size_t kGuard = 16;
  static constexpr char kTextFill = '\x7F';
  static constexpr char kGuardFill = '\xA5';

  TextBuffer();
  ~TextBuffer();
  TextBuffer(TextBuffer&&) noexcept = default;
  TextBuffer& operator=(TextBuffer&&) noexcept = default;

  char* data() { return bytes_.get(); }
  void refill();
  bool guard_intact() const;
  /* the text before its terminator; false when none lies within kTextCapacity */
  bool terminated() const;
  std::string text() const;

 private:
  std::unique_ptr<char[]> bytes_;
};

}  // namespace bench
