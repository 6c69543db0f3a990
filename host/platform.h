/*
** The module's few platform calls. On Windows they are the system's own (user32's
** wsprintfA, winmm's PlaySoundA, msvcrt's strtod and _snprintf), declared here as
** imports so that the module links against nothing else; elsewhere the C library
** stands in, and the sound goes to the hosting process.
*/
#ifndef MORVALTINE_HOST_PLATFORM_H
#define MORVALTINE_HOST_PLATFORM_H

#include <stddef.h>
#include <stdint.h>

enum : uint32_t {
  kSndAsync = 0x0001,
  kSndFilename = 0x00020000,
};

#if defined(_WIN32)
extern "C" {
__declspec(dllimport) int __cdecl wsprintfA(char* out, const char* format, ...);
__declspec(dllimport) double __cdecl strtod(const char* text, char** end);
__declspec(dllimport) int __cdecl _snprintf(char* out, size_t size, const char* format, ...);
__declspec(dllimport) int __stdcall PlaySoundA(const char* sound, void* module, uint32_t flags);
}

/* wsprintfA takes no size: `out` must have room for every text of the format. */
#define platform_format_unbounded wsprintfA

inline double platform_parse_double(const char* text) { return strtod(text, nullptr); }

/* printf-style into `size` bytes, always terminated, cut where it does not fit.
   _snprintf leaves a text of exactly `size` characters unterminated, hence size - 1. */
inline void platform_format_double(char* out, uint32_t size, const char* format, double value) {
  if (size == 0) return;
  _snprintf(out, size - 1, format, value);
  out[size - 1] = '\0';
}

inline void platform_play_sound(const char* file, uint32_t flags) { PlaySoundA(file, nullptr, flags); }

#else
#include <stdio.h>
#include <stdlib.h>

#define platform_format_unbounded sprintf

inline double platform_parse_double(const char* text) { return strtod(text, nullptr); }

inline void platform_format_double(char* out, uint32_t size, const char* format, double value) {
  if (size == 0) return;
  snprintf(out, size, format, value);
}

/* The hosting process's sound service, found by name as Windows' PlaySoundA would
   be; a host without one plays nothing. */
void platform_play_sound(const char* file, uint32_t flags);
#endif

#endif
