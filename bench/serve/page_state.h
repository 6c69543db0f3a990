/*
** What the page sees of the served session, as a value: the panel thread takes one
** after a frame when anything in it changed, and the HTTP side makes everything it
** sends from it (the full state, the changes between two of them, the picture), so
** nothing is rendered or written as JSON unless someone asks. Pure.
*/
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "bench/core/frame.h"
#include "bench/core/live_session.h"
#include "bench/core/mouse.h"

namespace bench::serve {

/* results of a loaded scenario kept for the page; older ones are in the log */
constexpr size_t kScenarioResultsKept = 200;

struct ScenarioResult {
  uint64_t seq = 0; /* counts up across every scenario of the server */
  int line = 0;
  std::string status; /* "ok", "failed" (an expectation: expected, actual), "error" (message) */
  std::string expected, actual, message;
};

struct ScenarioView {
  uint64_t id = 0;            /* one per load; 0 before any */
  std::string state = "none"; /* "none", "running", "done", "stopped" (by an error, a reset or a new load) */
  size_t commands = 0, run = 0;
  int failed = 0;
  int next_line = 0; /* of the command to run next, 0 when none */
  std::deque<ScenarioResult> results;
};

struct VariableValue {
  uint32_t id = 0;
  double value = 0;
  uint32_t raw = 0; /* a frequency's binary-coded digits */
};

struct JournalView {
  size_t bytes = 0, limit_bytes = 0;
  bool full = false;
  uint64_t lost_frames = 0, lost_changes = 0;
  bool operator==(const JournalView&) const = default;
};

struct PageState {
  std::string session;  /* new on every load of the module */
  uint64_t picture = 0; /* the number of the picture /frame.png shows; new when the display list changes */
  uint64_t frames = 0;  /* frames run by this session when the state was taken */
  bool paused = false, held = false, overlay = false;
  std::string error; /* why there is no session (the module could not be loaded again) */
  std::string gauge;
  std::vector<FrameElement> elements;
  std::vector<VariableValue> variables; /* catalogue order */
  JournalView journal;
  std::shared_ptr<const std::vector<MouseArea>> areas;
  std::shared_ptr<const std::deque<LiveSession::LogEntry>> log;
  std::shared_ptr<const ScenarioView> scenario;
};

/* The page's state of a live session; `picture`, `paused`, `session` and the
   shared parts are the caller's. */
PageState observe(LiveSession& live);

/* The same display list: the same picture (doubles compared by their bits). */
bool same_picture(const std::vector<FrameElement>& a, const std::vector<FrameElement>& b);
/* Anything a page shows differs; `frames` counts only while paused, where a step is news. */
bool page_changed(const PageState& before, const PageState& now);

/* Everything: session, frame, frames, paused, held, overlay, repeat, journal,
   variables (with name, type, unit, group), texts, areas, log, scenario, error. */
std::string full_json(const PageState& now);
/* The changes from `before`, of the same session. Always: session, frame, frames,
   paused, held, overlay (a few bytes, and what a page keys on) and the arrays
   variables (those that changed) and log (entries newer than before's), possibly
   empty. Only where they changed: texts (those that changed), journal, scenario
   (its counts and the results newer than before's), error. */
std::string delta_json(const PageState& before, const PageState& now);

}  // namespace bench::serve
