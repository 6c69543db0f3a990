/*
** The page's core: the functions the preview page calls in the WebAssembly build.
** One live session of the linked module, its frames rendered into a picture the
** page copies to its canvas. The page owns the clock and calls mv_tick at the
** host's rate; everything here runs on the page's one thread.
**
** Strings returned stay valid until the next call that returns one.
*/
#include <emscripten/emscripten.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "bench/base/error.h"
#include "bench/core/live_session.h"
#include "bench/core/scenario.h"
#include "bench/core/scenario_runner.h"
#include "bench/core/session.h"
#include "bench/core/variables.h"
#include "bench/render/renderer.h"

namespace {

/* The one session of this instance; a reset is a fresh instance of the core. */
struct Page {
  bench::Session session{bench::default_module_path(nullptr)};
  bench::Renderer renderer{session.module().bitmaps()};
  bench::LiveSession live{session};
  std::vector<bench::PanelEvent> queue;
  bench::Rgba8Image image, last_image;
  uint64_t picture = 0; /* the number of the picture shown, counted as it changes */
  std::string state;
  std::unique_ptr<bench::ScenarioRunner> runner; /* a loaded scenario, one step a frame */
};

std::unique_ptr<Page> page;
std::string returned;

const char* give(std::string text) {
  returned = std::move(text);
  return returned.c_str();
}

bool in_panel(int x, int y) { return x >= 0 && y >= 0 && x < bench::kPanelWidth && y < bench::kPanelHeight; }

/* Renders the current frame; true when the picture differs from the last one. */
bool render(Page& p) {
  bench::RenderOptions options;
  options.overlay = p.live.overlay();
  if (options.overlay) options.boxes = bench::overlay_boxes(p.live.frame(), p.live.areas());
  p.renderer.render(p.live.frame(), p.image, options);
  bool changed = p.picture == 0 || p.image.rgba != p.last_image.rgba;
  if (changed) ++p.picture;
  std::swap(p.image, p.last_image);
  return changed;
}

}  // namespace

extern "C" {

/* Loads the module and runs its first frames. Returns "" or why it failed. */
EMSCRIPTEN_KEEPALIVE const char* mv_start() {
  try {
    page = std::make_unique<Page>();
    page->live.tick({});
    render(*page);
    page->state = page->live.state_json(page->picture);
    return give("");
  } catch (const std::exception& e) {
    page.reset();
    return give(e.what());
  }
}

/* Presses and releases as the server takes them: "" or the reason of a refusal. */
EMSCRIPTEN_KEEPALIVE const char* mv_press(int x, int y, int right) {
  if (!page) return give("the module is not loaded");
  if (!in_panel(x, y)) return give("coordinates out of the panel (0..417, 0..365)");
  page->queue.push_back(bench::Press{x, y, right ? bench::MouseButton::right : bench::MouseButton::left});
  return give("");
}

EMSCRIPTEN_KEEPALIVE void mv_release() {
  if (page) page->queue.push_back(bench::Release{});
}

EMSCRIPTEN_KEEPALIVE const char* mv_set_variable(uint32_t id, const char* text) {
  if (!page) return give("the module is not loaded");
  if (bench::find_variable(id) == nullptr) return give("unknown variable " + std::to_string(id));
  std::string error;
  std::string value = text != nullptr ? text : "";
  if (value.size() > 64) return give("value too long");
  auto parsed = bench::parse_value(id, value, &error);
  if (!parsed) return give("bad value: " + error);
  page->queue.push_back(bench::SetVariable{id, *parsed});
  return give("");
}

EMSCRIPTEN_KEEPALIVE void mv_set_overlay(int on) {
  if (page) page->queue.push_back(bench::SetOverlay{on != 0});
}

/* The next command of a loaded scenario; its outcome goes to the log. A failed
   expectation is shown and the run goes on; an error ends it. */
void step_scenario(Page& p) {
  bench::ScenarioRunner& r = *p.runner;
  bench::StepResult s = r.step();
  /* (its notes are the radio model's log, which the live session logs already) */
  const std::string where = r.file() + ":" + std::to_string(s.line) + ": ";
  if (s.status == bench::StepResult::Status::failed)
    p.live.note("error", where + "expectation failed: expected " + s.expected + ", actual " + s.actual);
  if (s.status == bench::StepResult::Status::error) {
    p.live.note("error", s.message);
    p.live.note("scenario", r.file() + " stopped");
    p.runner.reset();
    return;
  }
  if (r.done()) {
    p.live.note("scenario", r.file() + " done");
    p.runner.reset();
  }
}

/* One frame with the events queued since the last, or the next step of a loaded
   scenario: bit 0 set when the picture changed, bit 1 when the page's state did. */
EMSCRIPTEN_KEEPALIVE int mv_tick() {
  if (!page) return 0;
  std::vector<bench::PanelEvent> events;
  events.swap(page->queue);
  if (page->runner) {
    try {
      for (const bench::PanelEvent& e : events) page->live.apply(e);
      step_scenario(*page);
    } catch (const std::exception& e) {
      page->live.note("error", e.what());
      page->runner.reset();
    }
  } else {
    page->live.tick(events);
  }
  int changed = 0;
  try {
    if (render(*page)) changed |= 1;
  } catch (const std::exception& e) {
    page->live.note("error", e.what());
  }
  std::string now = page->live.state_json(page->picture);
  if (now != page->state) {
    page->state.swap(now);
    changed |= 2;
  }
  return changed;
}

/* The last picture: 418 x 366 RGBA, rows top-down. */
EMSCRIPTEN_KEEPALIVE const uint8_t* mv_pixels() { return page ? page->last_image.rgba.data() : nullptr; }

EMSCRIPTEN_KEEPALIVE const char* mv_state() { return page ? page->state.c_str() : ""; }

/* The scenario parser's verdict on a text: "" or "FILE:LINE: what is wrong". */
EMSCRIPTEN_KEEPALIVE const char* mv_check_scenario(const char* text, const char* file_name) {
  try {
    bench::parse_scenario(text != nullptr ? text : "", file_name != nullptr ? file_name : "scenario");
    return give("");
  } catch (const std::exception& e) {
    return give(e.what());
  }
}

/* The session's journal: a scenario that `morvaltine-bench run` replays to this frame. */
EMSCRIPTEN_KEEPALIVE const char* mv_journal() { return page ? give(page->live.journal().text()) : give(""); }

/* Runs a scenario on the session, one command a frame from the next mv_tick on.
   Returns "" or the parser's "FILE:LINE: what is wrong". */
EMSCRIPTEN_KEEPALIVE const char* mv_load_scenario(const char* text, const char* file_name) {
  if (!page) return give("the module is not loaded");
  try {
    std::string name = file_name != nullptr && *file_name ? file_name : "scenario";
    auto commands = bench::parse_scenario(text != nullptr ? text : "", name);
    /* no files in the page: png and expect png report that the page cannot do them */
    page->runner = std::make_unique<bench::ScenarioRunner>(page->live, std::move(commands), name,
                                                           bench::ScenarioEffects{});
    page->live.note("scenario", "running " + name);
    return give("");
  } catch (const std::exception& e) {
    return give(e.what());
  }
}

/* For the speed figure: `count` module frames, each rendered, with nothing else. */
EMSCRIPTEN_KEEPALIVE void mv_frames_and_renders(int count) {
  if (!page) return;
  bench::Host& host = page->session.host();
  for (int i = 0; i < count; ++i) {
    host.run_frame();
    page->renderer.render(host.frame(), page->image);
  }
}

}  // extern "C"
