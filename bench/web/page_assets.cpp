/*
** What the page takes from the core rather than repeating it: the panel's size,
** the host's frame rate and the bench's click, in the WebAssembly build.
*/
#include <emscripten/emscripten.h>

#include <cstdint>
#include <vector>

#include "bench/core/click_sound.h"
#include "bench/core/live_session.h"
#include "bench/render/renderer.h"

namespace {

const std::vector<uint8_t>& click() {
  static const std::vector<uint8_t> bytes = bench::click_wav(); /* made on first use, not at load */
  return bytes;
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE int mv_panel_width() { return bench::kPanelWidth; }
EMSCRIPTEN_KEEPALIVE int mv_panel_height() { return bench::kPanelHeight; }
EMSCRIPTEN_KEEPALIVE int mv_frames_per_second() { return bench::kFramesPerSecond; }

/* The click as a WAV file: its bytes, and how many. */
EMSCRIPTEN_KEEPALIVE const uint8_t* mv_click_wav() { return click().data(); }
EMSCRIPTEN_KEEPALIVE int mv_click_wav_size() { return static_cast<int>(click().size()); }

}  // extern "C"
