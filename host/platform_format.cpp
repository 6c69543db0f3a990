/*
** "%f" formatting as the Windows runtime does it, where Windows is absent (the
** native and WebAssembly builds): msvcrt rounds a value exactly halfway between
** two results away from zero, the C library here rounds it to even. The preview
** exists to show what the simulator shows, so the module gets msvcrt's results.
** The module's values and formats are converted in exact integer arithmetic (a
** double is an integer times a power of two), which rounds correctly as the C
** library does and settles ties on the way; what does not fit it goes through the
** C library, its ties mended.
*/
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "host/platform.h"

#if !defined(_WIN32)

namespace {

/* "%[flags][width][.precision]f", the only shape of format the module passes. */
struct FloatFormat {
  bool left;  /* '-' */
  bool plus;  /* '+' */
  bool space; /* ' ' */
  bool alt;   /* '#': a point even with no decimals */
  bool zero;  /* '0' */
  int width;
  int precision;
};

/* Beyond these the module never goes; a format past them is left to the C library. */
enum { kMaxWidth = 64, kMaxPrecision = 32, kDigitsCapacity = 96 };

bool parse_format(const char* f, FloatFormat* out) {
  FloatFormat r = {false, false, false, false, false, 0, 6};
  if (*f++ != '%') return false;
  for (;; ++f) {
    if (*f == '-')
      r.left = true;
    else if (*f == '+')
      r.plus = true;
    else if (*f == ' ')
      r.space = true;
    else if (*f == '#')
      r.alt = true;
    else if (*f == '0')
      r.zero = true;
    else
      break;
  }
  for (; *f >= '0' && *f <= '9'; ++f) {
    r.width = r.width * 10 + (*f - '0');
    if (r.width > kMaxWidth) return false;
  }
  if (*f == '.') {
    r.precision = 0;
    for (++f; *f >= '0' && *f <= '9'; ++f) {
      r.precision = r.precision * 10 + (*f - '0');
      if (r.precision > kMaxPrecision) return false;
    }
  }
  if (f[0] != 'f' || f[1] != '\0') return false;
  *out = r;
  return true;
}

/* A finite double as m * 2^e, m a whole number below 2^53 (0 for zero). */
struct Binary {
  uint64_t m;
  int e;
};

bool binary(double value, Binary* out) {
  uint64_t bits;
  memcpy(&bits, &value, sizeof bits);
  const int biased = (int)(bits >> 52) & 0x7FF;
  if (biased == 0x7FF) return false; /* infinite or not a number */
  const uint64_t fraction = bits & ((uint64_t(1) << 52) - 1);
  *out = biased == 0 ? Binary{fraction, -1074} : Binary{fraction | uint64_t(1) << 52, biased - 1075};
  return true;
}

/* Whether `value` lies exactly halfway between two multiples of 10^-precision.
   With value = m * 2^e, m odd, value * 10^p = m * 5^p * 2^(e+p), whose fraction is
   exactly one half when e + p = -1 (m * 5^p is odd). */
bool exact_half(double value, int precision) {
  Binary b;
  if (!binary(value, &b) || b.m == 0) return false;
  return b.e + __builtin_ctzll(b.m) == -1 - precision;
}

/* The magnitude of `value` to `precision` decimals, a half rounded away from zero,
   without sign or padding: m * 10^p * 2^e in 128-bit integers, exact. False where
   the value or the precision is beyond them. */
enum { kMaxExactPrecision = 19 }; /* 10^19 below 2^64: m * 10^p below 2^117 */

bool exact_digits(double value, const FloatFormat& f, char* digits) {
  Binary b;
  if (f.precision > kMaxExactPrecision || !binary(value, &b)) return false;
  uint64_t scale = 1;
  for (int i = 0; i < f.precision; ++i) scale *= 10;
  typedef unsigned __int128 Wide;
  Wide q;
  if (b.e >= 0) {
    if (b.e > 10) return false; /* the whole part stays below 2^63 */
    q = (Wide)(b.m << b.e) * scale;
  } else if (-b.e >= 118) {
    q = 0; /* below a quarter of the last place: rounds to zero */
  } else {
    const int shift = -b.e;
    const Wide product = (Wide)b.m * scale, half = (Wide)1 << (shift - 1);
    q = product >> shift;
    if ((product & ((half << 1) - 1)) >= half) ++q; /* above a half, or exactly one: away from zero */
  }
  uint64_t whole = (uint64_t)(q / scale), part = (uint64_t)(q % scale);
  char reversed[24];
  int n = 0, d = 0;
  do {
    reversed[n++] = (char)('0' + whole % 10);
    whole /= 10;
  } while (whole != 0);
  while (n > 0) digits[d++] = reversed[--n];
  if (f.precision > 0 || f.alt) digits[d++] = '.';
  for (int i = f.precision - 1; i >= 0; --i, part /= 10) digits[d + i] = (char)('0' + part % 10);
  digits[d + f.precision] = '\0';
  return true;
}

/* The magnitude of an exact half rounded away from zero, without sign or padding:
   its digits one place further are exact and end in 5; drop the 5 and carry. */
bool away_from_zero(double value, const FloatFormat& f, char* digits, int capacity) {
  int n = snprintf(digits, (size_t)capacity, "%.*f", f.precision + 1, fabs(value));
  if (n <= 1 || n >= capacity - 1 || digits[n - 1] != '5') return false;
  digits[--n] = '\0';
  int i = n - 1;
  for (; i >= 0; --i) {
    if (digits[i] == '.') continue;
    if (digits[i] != '9') {
      ++digits[i];
      break;
    }
    digits[i] = '0';
  }
  if (i < 0) { /* 9.95 -> 10.0: one digit more in front */
    memmove(digits + 1, digits, (size_t)n + 1);
    digits[0] = '1';
    ++n;
  }
  if (f.precision == 0 && !f.alt) digits[n - 1] = '\0'; /* "3." -> "3" */
  return true;
}

}  // namespace

void platform_format_double(char* out, uint32_t size, const char* format, double value) {
  if (size == 0) return;
  FloatFormat f;
  char digits[kDigitsCapacity];
  if (!parse_format(format, &f) ||
      (!exact_digits(value, f, digits) &&
       (!exact_half(value, f.precision) || !away_from_zero(value, f, digits, kDigitsCapacity)))) {
    snprintf(out, size, format, value);
    return;
  }
  char sign = signbit(value) ? '-' : f.plus ? '+' : f.space ? ' ' : '\0';
  int length = (int)strlen(digits) + (sign != '\0');
  int pad = f.width > length ? f.width - length : 0;
  char text[kMaxWidth + kDigitsCapacity + 2];
  int t = 0;
  if (!f.left && !f.zero)
    for (int i = 0; i < pad; ++i) text[t++] = ' ';
  if (sign != '\0') text[t++] = sign;
  if (!f.left && f.zero)
    for (int i = 0; i < pad; ++i) text[t++] = '0';
  for (const char* d = digits; *d != '\0'; ++d) text[t++] = *d;
  if (f.left)
    for (int i = 0; i < pad; ++i) text[t++] = ' ';
  /* as snprintf would: what fits, always terminated */
  const int kept = t < (int)size - 1 ? t : (int)size - 1;
  memcpy(out, text, (size_t)kept);
  out[kept] = '\0';
}

#endif
