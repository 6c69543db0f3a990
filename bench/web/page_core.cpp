/*
** The page's core: the functions the preview page calls in the WebAssembly build,
** over the session driver that the server's panel thread uses too. One session of
** the linked module, its frames rendered into a picture the page copies to its
** canvas. The page owns the clock and calls mv_tick at the host's rate; everything
** here runs on the page's one thread.
**
** Strings returned stay valid until the next call that returns one.
*/
#include <emscripten/emscripten.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench/base/error.h"
#include "bench/core/live_session.h"
#include "bench/core/page_api.h"
#include "bench/core/panel_driver.h"
#include "bench/core/scenario.h"
#include "bench/render/renderer.h"

namespace {

/* The one session of this instance; a reset is a fresh instance of the core. */
struct Page {
  bench::PanelDriver driver{
      [] { return std::make_unique<bench::Session>(bench::default_module_path(nullptr)); },
      {bench::default_module_path(nullptr), {}}};
  bench::Renderer renderer{driver.session()->module().bitmaps()};
  std::vector<bench::PanelEvent> queue;
  bench::Rgba8Image image;
  uint64_t rendered = 0; /* the picture number in `image` */
  std::string state;     /* the whole state, made when the page asks */
};

std::unique_ptr<Page> page;
std::string returned;

const char* give(std::string text) {
  returned = std::move(text);
  return returned.c_str();
}

/* "" for a taken event, queued for the next tick; else the refusal's reason */
const char* queue(bench::PageResult<bench::PanelEvent> checked) {
  if (!checked) return give(checked.why().reason);
  page->queue.push_back(std::move(*checked));
  return give("");
}

/* Renders the latest state's picture when it is a new one; true when it was. */
bool render(Page& p) {
  auto s = p.driver.state();
  if (s->picture == p.rendered || s->elements.empty()) return false;
  p.renderer.render(*s, p.image);
  p.rendered = s->picture;
  return true;
}

}  // namespace

extern "C" {

/* Loads the module and runs its first frames. Returns "" or why it failed. */
EMSCRIPTEN_KEEPALIVE const char* mv_start() {
  try {
    page = std::make_unique<Page>();
    render(*page);
    page->state = bench::full_json(*page->driver.state());
    return give("");
  } catch (const std::exception& e) {
    page.reset();
    return give(e.what());
  }
}

/* Why an input finds no session: the page says it while it has no core to ask. */
EMSCRIPTEN_KEEPALIVE const char* mv_not_loaded() { return bench::kNotLoaded; }

/* Presses and releases as the server takes them: "" or the reason of a refusal. */
EMSCRIPTEN_KEEPALIVE const char* mv_press(int x, int y, int right) {
  if (!page) return give(bench::kNotLoaded);
  return queue(bench::check_press(x, y, right ? bench::MouseButton::right : bench::MouseButton::left));
}

EMSCRIPTEN_KEEPALIVE void mv_release() {
  if (page) page->queue.push_back(bench::Release{});
}

EMSCRIPTEN_KEEPALIVE const char* mv_set_variable(uint32_t id, const char* text) {
  if (!page) return give(bench::kNotLoaded);
  return queue(bench::check_variable(id, text != nullptr ? text : ""));
}

EMSCRIPTEN_KEEPALIVE void mv_set_overlay(int on) {
  if (page) page->queue.push_back(bench::SetOverlay{on != 0});
}

/* The page's clock stopped or running again: the state says so at once (mv_state),
   and a step is news. */
EMSCRIPTEN_KEEPALIVE void mv_set_paused(int paused) {
  if (!page) return;
  page->driver.set_paused(paused != 0);
  if (page->driver.publish()) page->state = bench::full_json(*page->driver.state());
}

/* One frame with the events queued since the last, or the next step of a loaded
   scenario: bit 0 set when the picture changed, bit 1 when the page's state did,
   bit 2 while the session goes on by itself (a held knob repeating, a scenario or
   a reload's replay running), so the page keeps the host's pace. */
EMSCRIPTEN_KEEPALIVE int mv_tick() {
  if (!page) return 0;
  std::vector<bench::PanelEvent> events;
  events.swap(page->queue);
  page->driver.tick(events);
  int changed = page->driver.publish() ? 2 : 0;
  try {
    if (render(*page)) changed |= 1;
  } catch (const std::exception& e) {
    if (page->driver.live()) page->driver.live()->note("error", e.what());
  }
  if (changed) page->state = bench::full_json(*page->driver.state());
  bench::PanelDriver& d = page->driver;
  if (d.scenario_running() || d.replaying() || (d.live() && d.live()->held())) changed |= 4;
  return changed;
}

/* The state taken afresh, for mv_state: after a trap cut a tick short, what the
   session did up to it (the input that led to it is in its log). */
EMSCRIPTEN_KEEPALIVE void mv_publish() {
  if (page && page->driver.publish()) page->state = bench::full_json(*page->driver.state());
}

/* After a trap stopped this instance in the module: takes the input that led to it
   out of the journal (mv_journal then gives the session without it), and returns
   "step N (LINE)" of what was left out, or "" when there was none. */
EMSCRIPTEN_KEEPALIVE const char* mv_leave_out_input() {
  if (!page || !page->driver.live()) return give("");
  const bench::Journal::LeftOut& out = page->driver.live()->leave_out_input();
  return give(out.step == 0 ? "" : "step " + std::to_string(out.step) + " (" + out.line + ")");
}

/* The last picture: 418 x 366 RGBA, rows top-down. */
EMSCRIPTEN_KEEPALIVE const uint8_t* mv_pixels() { return page ? page->image.rgba.data() : nullptr; }

EMSCRIPTEN_KEEPALIVE const char* mv_state() { return page ? page->state.c_str() : ""; }

/* The session's journal: a scenario that `morvaltine-bench run` replays to this frame. */
EMSCRIPTEN_KEEPALIVE const char* mv_journal() {
  return page && page->driver.live() ? give(page->driver.live()->journal().text()) : give("");
}

/* Runs the `length` bytes at `text` (NUL bytes and all) on the session, from the
   next mv_tick on, as the server runs a scenario; `file_name` names it in messages.
   Returns "" or why it is refused ("NAME:LINE: what is wrong", as `run` says it). */
EMSCRIPTEN_KEEPALIVE const char* mv_load_scenario(const char* text, size_t length, const char* file_name) {
  if (!page) return give(bench::kNotLoaded);
  std::string name = file_name != nullptr && *file_name ? file_name : bench::kScenarioName;
  return give(
      page->driver.load_scenario(std::string_view(text != nullptr ? text : "", text ? length : 0), name));
}

/* For the speed figure: `count` module frames, each rendered, with nothing else. */
EMSCRIPTEN_KEEPALIVE void mv_frames_and_renders(int count) {
  if (!page || !page->driver.session()) return;
  bench::Host& host = page->driver.session()->host();
  for (int i = 0; i < count; ++i) {
    host.run_frame();
    page->renderer.render(host.frame(), page->image);
  }
}

}  // extern "C"
