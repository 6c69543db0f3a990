/*
** The string elements' text buffers and their guard bytes.
*/
#include "bench/core/text_buffer.h"

#include <algorithm>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#else
// Keeps a text area followed by guard bytes in one block, and checks both after a callback has
// written. Without AddressSanitizer these macros do nothing, and guard_intact() finds an overrun
// by its fill alone.
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

namespace bench {

TextBuffer::TextBuffer() : bytes_(new char[kTextCapacity + kGuard]) {
  // A new buffer reads as an empty, terminated text; after refill() it has no zero byte until one
  // is written.
  std::memset(bytes_.get(), 0, kTextCapacity);
  std::memset(bytes_.get() + kTextCapacity, kGuardFill, kGuard);
  ASAN_POISON_MEMORY_REGION(bytes_.get() + kTextCapacity, kGuard);
}

TextBuffer::~TextBuffer() {
  // A moved-from buffer holds no block, hence the test.
  if (bytes_) ASAN_UNPOISON_MEMORY_REGION(bytes_.get() + kTextCapacity, kGuard);
}

void TextBuffer::refill() { std::memset(bytes_.get(), kTextFill, kTextCapacity); }

bool TextBuffer::guard_intact() const {
  // Reading poisoned bytes would itself be reported, so the guard is opened for the check and
  // closed again after it.
  ASAN_UNPOISON_MEMORY_REGION(bytes_.get() + kTextCapacity, kGuard);
  bool intact = std::all_of(bytes_.get() + kTextCapacity, bytes_.get() + kTextCapacity + kGuard,
                            [](char c) { return c == kGuardFill; });
  ASAN_POISON_MEMORY_REGION(bytes_.get() + kTextCapacity, kGuard);
  return intact;
}

bool TextBuffer::terminated() const { return std::memchr(bytes_.get(), '\0', kTextCapacity) != nullptr; }

std::string TextBuffer::text() const {
  // Bounded, so an unterminated buffer gives all kTextCapacity bytes and the guard is not read.
  return std::string(bytes_.get(), strnlen(bytes_.get(), kTextCapacity));
}

}  // namespace bench
