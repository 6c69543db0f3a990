/*
** The bench's own click: what the preview plays when the gauge asks for
** sound\click2.wav, made here once for both back ends of the page.
*/
#pragma once

#include <cstdint>
#include <vector>

namespace bench {

/* A short mono 16-bit PCM WAV at 22,050 Hz, the same bytes every time. */
std::vector<uint8_t> click_wav();

}  // namespace bench
