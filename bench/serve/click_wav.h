/*
** The bench's own click, which the preview serves for the module's `sound\click2.wav`.
*/
#pragma once

#include <cstdint>
#include <vector>

namespace bench::serve {

/* 25 ms at 22,050 Hz, mono, 16-bit PCM: a sharp attack and a 1.8 kHz ring. */
std::vector<uint8_t> click_wav();

}  // namespace bench::serve
