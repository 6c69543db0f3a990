/*
** The module's few platform calls. On Windows they are the system's own (user32's
** wsprintfA, winmm's PlaySoundA, msvcrt's strtod and _snprintf), declared here as
** imports so that the module links against nothing else; elsewhere the C library
** stands in, rounding halves as msvcrt does, and the sound goes to the hosting
** process.
*/
#ifndef MORVALTINE_HOST_PLATFORM_H
#define MORVALTINE_HOST_PLATFORM_H

#include <stddef.h>
#include <stdint.h>

#include "host/x87.h"

enum : uint32_t {
  kSndAsync = 0x0001,
  kSndFilename = 0x00020000,
};

/* The x87 control word is the host's, and a host may hold it at 24-bit precision
   (Direct3D sets that) or in a directed rounding. The module's narrowing, its
   arithmetic and the C runtime's parsing and formatting run under 53 bits,
   rounding to nearest, with the host's exception masks; the host's word goes back
   after, as found. A no-op off the x87 unit. */
#if HOST_HAS_X87
inline uint16_t platform_fpu_double_begin(void) {
  uint16_t host_word = x87_control_word();
  x87_set_control_word(x87_double_word(host_word));
  return host_word;
}
inline void platform_fpu_end(uint16_t host_word) { x87_set_control_word(host_word); }

/* a × b rounded once to a 64-bit double; in one block, so the multiply cannot
   move out from under the 53-bit word. */
inline double platform_multiply_double(double a, double b) {
  uint16_t host_word = x87_control_word();
  uint16_t double_word = x87_double_word(host_word);
  double product;
  __asm__ volatile(
      "fldcw %[d]\n\t"
      "fmull %[b]\n\t"
      "fldcw %[h]"
      : "=t"(product)
      : "0"(a), [b] "m"(b), [d] "m"(double_word), [h] "m"(host_word));
  return product;
}

/* `value` narrowed to the nearest 32-bit float under the same forced word: a host
   rounding down or up must not move an input to the float beside it. */
inline float platform_narrow(double value) {
  uint16_t host_word = x87_control_word();
  uint16_t double_word = x87_double_word(host_word);
  float narrowed;
  __asm__ volatile(
      "fldcw %[d]\n\t"
      "fsts %[out]\n\t"
      "fldcw %[h]"
      : [out] "=m"(narrowed)
      : "t"(value), [d] "m"(double_word), [h] "m"(host_word));
  return narrowed;
}
#else
inline uint16_t platform_fpu_double_begin(void) { return 0; }
inline void platform_fpu_end(uint16_t) {}
inline double platform_multiply_double(double a, double b) { return a * b; }
inline float platform_narrow(double value) { return (float)value; }
#endif

#if defined(_WIN32)
extern "C" {
__declspec(dllimport) int __cdecl wsprintfA(char* out, const char* format, ...);
__declspec(dllimport) double __cdecl strtod(const char* text, char** end);
__declspec(dllimport) int __cdecl _snprintf(char* out, size_t size, const char* format, ...);
__declspec(dllimport) int __stdcall PlaySoundA(const char* sound, void* module, uint32_t flags);
}

/* wsprintfA takes no size: `out` must have room for every text of the format. */
#define platform_format_unbounded wsprintfA

/* msvcrt's strtod and _snprintf compute on the x87 unit: under 24-bit precision
   _snprintf shows 9999999 as "0999999". */
inline double platform_parse_double(const char* text) {
  uint16_t host_word = platform_fpu_double_begin();
  double value = strtod(text, nullptr);
  platform_fpu_end(host_word);
  return value;
}

/* printf-style into `size` bytes, always terminated, cut where it does not fit.
   _snprintf leaves a text of exactly `size` characters unterminated, hence size - 1. */
inline void platform_format_double(char* out, uint32_t size, const char* format, double value) {
  if (size == 0) return;
  uint16_t host_word = platform_fpu_double_begin();
  _snprintf(out, size - 1, format, value);
  platform_fpu_end(host_word);
  out[size - 1] = '\0';
}

inline void platform_play_sound(const char* file, uint32_t flags) { PlaySoundA(file, nullptr, flags); }

#else
#include <stdio.h>
#include <stdlib.h>

#define platform_format_unbounded sprintf

inline double platform_parse_double(const char* text) { return strtod(text, nullptr); }

/* printf-style into `size` bytes, always terminated, cut where it does not fit, as
   msvcrt formats: a value exactly halfway between two results of the format (2.5
   under "%03.0f", 118.125 under "%.2f") is rounded away from zero, where the C
   library here would round it to even. Every other value is the C library's, which
   agrees with msvcrt to the byte on the module's formats. host/platform_format.cpp. */
void platform_format_double(char* out, uint32_t size, const char* format, double value);

/* The hosting process's sound service, found by name as Windows' PlaySoundA would
   be; a host without one plays nothing. */
void platform_play_sound(const char* file, uint32_t flags);
#endif

#endif
