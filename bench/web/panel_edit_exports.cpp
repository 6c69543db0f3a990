/*
** The page's edits of a panel.cfg in the WebAssembly build: the bytes the page holds
** in, the same core edits as `panel --move`, `--remove` and `--add-window`, and the
** new bytes out, which the page then reads again as it read the file. Each call
** gives {"line", "kind", "content"[, "window"]} or {"error"}; the new bytes stay
** behind mv_panel_edited until the next edit.
**
** Strings returned stay valid until the next call that returns one.
*/
#include <emscripten/emscripten.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

#include "bench/panelcfg/edit_ops.h"
#include "bench/panelcfg/panel_cfg.h"
#include "bench/panelcfg/panel_json.h"
#include "bench/panelcfg/text.h"

namespace {

using namespace bench::panelcfg;

std::string edited, answer;

/* The edit on the bytes given, as JSON; its bytes kept for mv_panel_edited. */
const char* run(const uint8_t* data, int size, const std::function<LineChange(const Panel&)>& edit) {
  try {
    if (data == nullptr || size < 0 || size > (1 << 20))
      return (answer = "{\"error\":\"no panel.cfg of at most 1 MiB to edit\"}").c_str();
    const Panel panel =
        parse_panel(std::string_view(reinterpret_cast<const char*>(data), static_cast<size_t>(size)));
    LineChange c = edit(panel);
    if (!c.error.empty())
      return (answer = "{\"error\":" + json_string(utf8_of(panel, c.error)) + "}").c_str();
    edited = std::move(c.text);
    answer = "{\"line\":" + std::to_string(c.line) + ",\"kind\":\"" + change_kind_name(c.kind) +
             "\",\"content\":" + json_string(utf8_of(panel, c.content)) +
             (c.window >= 0 ? ",\"window\":" + std::to_string(c.window) : "") + "}";
  } catch (const std::exception& e) {
    answer = "{\"error\":" + json_string(valid_utf8(e.what())) + "}";
  }
  return answer.c_str();
}

std::string text_of(const char* s) { return s ? s : ""; }

}  // namespace

extern "C" {

/* The gauge line at `line` given X, Y, W, H (a W or H of 0: as written). */
EMSCRIPTEN_KEEPALIVE const char* mv_panel_move(const uint8_t* data, int size, int line, int x, int y, int w,
                                               int h) {
  GaugeBox box{x, y, std::nullopt, std::nullopt};
  if (w > 0) box.w = w;
  if (w > 0 && h > 0) box.h = h;
  return run(data, size, [&](const Panel& p) { return move_gauge(p, line, box); });
}

EMSCRIPTEN_KEEPALIVE const char* mv_panel_remove(const uint8_t* data, int size, int line) {
  return run(data, size, [&](const Panel& p) { return remove_gauge(p, line); });
}

EMSCRIPTEN_KEEPALIVE const char* mv_panel_duplicate(const uint8_t* data, int size, int line) {
  return run(data, size, [&](const Panel& p) { return duplicate_gauge(p, line); });
}

/* window_pos, window_size, size_mm or visible of a window set to `value`. */
EMSCRIPTEN_KEEPALIVE const char* mv_panel_window_key(const uint8_t* data, int size, int window,
                                                     const char* key, const char* value) {
  return run(data, size,
             [&](const Panel& p) { return set_window_key(p, window, text_of(key), text_of(value)); });
}

/* A window's title, in UTF-8. */
EMSCRIPTEN_KEEPALIVE const char* mv_panel_window_title(const uint8_t* data, int size, int window,
                                                       const char* title) {
  return run(data, size, [&](const Panel& p) { return set_window_title(p, window, text_of(title)); });
}

/* A window added, W x H, with Morvaltine in it when `gauge` is not 0. */
EMSCRIPTEN_KEEPALIVE const char* mv_panel_add_window(const uint8_t* data, int size, const char* title, int w,
                                                     int h, int gauge) {
  return run(data, size, [&](const Panel& p) { return add_window(p, {text_of(title), w, h, gauge != 0}); });
}

/* The last edit's bytes: their address and length. */
EMSCRIPTEN_KEEPALIVE const char* mv_panel_edited() { return edited.data(); }
EMSCRIPTEN_KEEPALIVE int mv_panel_edited_size() { return static_cast<int>(edited.size()); }

}  // extern "C"
