/*
** The bench's click, synthesised: a sharp attack, a 1.8 kHz ring and a little
** fixed noise, decaying fast, written as a RIFF WAV file.
*/
#include "bench/core/click_sound.h"

#include <cmath>

namespace bench {

std::vector<uint8_t> click_wav() {
  constexpr uint32_t rate = 22050;
  constexpr uint32_t samples = rate * 25 / 1000; /* 25 ms */
  std::vector<uint8_t> out;
  out.reserve(44 + samples * 2);
  auto u16 = [&](uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto u32 = [&](uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  auto tag = [&](const char* t) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(t[i]));
  };
  tag("RIFF");
  u32(36 + samples * 2);
  tag("WAVE");
  tag("fmt ");
  u32(16);
  u16(1); /* PCM */
  u16(1);
  u32(rate);
  u32(rate * 2);
  u16(2);
  u16(16);
  tag("data");
  u32(samples * 2);
  uint32_t noise = 12345;
  for (uint32_t i = 0; i < samples; ++i) {
    noise = noise * 1103515245u + 12345u;
    double t = static_cast<double>(i) / rate;
    double envelope = std::exp(-t * 280.0);
    double ring = std::sin(2.0 * 3.14159265358979 * 1800.0 * t);
    /* the attack: full noise for the first 60 samples */
    double hiss = (static_cast<double>((noise >> 16) & 0x7FFF) / 16384.0 - 1.0) * (i < 60 ? 1.0 : 0.15);
    auto s = static_cast<int16_t>(std::lround(envelope * (0.6 * ring + 0.4 * hiss) * 26000.0));
    u16(static_cast<uint16_t>(s));
  }
  return out;
}

}  // namespace bench
