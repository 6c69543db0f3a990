/*
** The x87 control word: its precision and rounding fields, and reading and writing
** it where code computes on the x87 unit. The module's platform calls force a word
** of their own around their arithmetic; the Windows bench runs the module under a
** word it chooses. Elsewhere (SSE2, WebAssembly) there is no such word.
*/
#ifndef MORVALTINE_HOST_X87_H
#define MORVALTINE_HOST_X87_H

#include <stdint.h>

enum : uint16_t {
  kX87PrecisionMask = 0x0300,
  kX87Precision24 = 0x0000,
  kX87Precision53 = 0x0200,
  kX87Precision64 = 0x0300,
  kX87RoundingMask = 0x0C00,
  kX87RoundNearest = 0x0000,
  kX87RoundDown = 0x0400,
  kX87RoundUp = 0x0800,
  kX87RoundZero = 0x0C00,
};

/* `word` with 53-bit precision and rounding to nearest; its exception masks kept. */
inline uint16_t x87_double_word(uint16_t word) {
  return (uint16_t)((word & ~(kX87PrecisionMask | kX87RoundingMask)) | kX87Precision53 | kX87RoundNearest);
}

#if defined(__i386__) && !defined(__SSE2_MATH__)
#define HOST_HAS_X87 1
inline uint16_t x87_control_word(void) {
  uint16_t word;
  __asm__ volatile("fnstcw %0" : "=m"(word));
  return word;
}
inline void x87_set_control_word(uint16_t word) { __asm__ volatile("fldcw %0" : : "m"(word) : "memory"); }
#else
#define HOST_HAS_X87 0
inline uint16_t x87_control_word(void) { return 0; }
inline void x87_set_control_word(uint16_t) {}
#endif

#endif
