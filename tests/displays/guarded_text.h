/*
** A text buffer of exactly a callback's own capacity on the heap, followed by guard
** bytes, so that a callback that writes past what its text needs is caught.
*/
#ifndef MORVALTINE_TESTS_DISPLAYS_GUARDED_TEXT_H
#define MORVALTINE_TESTS_DISPLAYS_GUARDED_TEXT_H

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/gauge_interface.h"

class GuardedText {
 public:
  static constexpr size_t kGuard = 16;
  static constexpr char kFill = '\xA5';

  explicit GuardedText(uint32_t capacity) : capacity_(capacity), bytes_(capacity + kGuard, kFill) {}

  /* Points the element at the buffer, refilled. */
  void attach(ELEMENT_STRING& element) {
    std::fill(bytes_.begin(), bytes_.end(), kFill);
    element.string = bytes_.data();
  }
  bool guard_intact() const {
    for (size_t i = capacity_; i < bytes_.size(); ++i)
      if (bytes_[i] != kFill) return false;
    return true;
  }
  bool terminated() const { return std::memchr(bytes_.data(), '\0', capacity_) != nullptr; }
  /* The text up to its terminator; "<unterminated>" if none lies within capacity. */
  std::string text() const {
    if (!terminated()) return "<unterminated>";
    return std::string(bytes_.data());
  }

 private:
  uint32_t capacity_;
  std::vector<char> bytes_;
};

#endif
