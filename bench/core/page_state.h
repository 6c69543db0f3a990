/*
** What the page sees of a session, as a value, wherever the session runs (the
** server's panel thread or the page's own core): the driver takes one after a frame
** when anything in it changed, and everything sent to a page is made from it (the
** whole state, the changes between two of them, the picture), so nothing is
** rendered or written as JSON unless someone asks. Pure.
**
** The whole state: session, frame (the picture's number, new when the display list
** changes), frames (run), paused, held, overlay, display (on|off), full: true,
** repeat {fps, delay_frames, period_frames}, journal {bytes, limit_bytes, full,
** lost_frames, lost_changes}, module {file, loads, error?, running?}, variables [{id, name,
** type, unit, group, value, text?, raw?}],
** texts [{name, x, y, w, h, text, hidden}], areas [{number, name, x, y, w, h,
** cursor, flags, repeats}], log [{seq, kind, text, sound?}] (the last 200),
** scenario {id, state: none|running|done|stopped, commands, run, failed, next_line,
** results [{seq, line, status: ok|failed|error, expected?, actual?, message?}]}
** (the last 200 results), error? (the module could not be loaded again).
**
** A changes event (of /events): session, frame, frames, paused, held, overlay,
** variables [{id, value, text?, raw?}] (those changed) and log (entries newer than
** the last event's) always, the two arrays possibly empty; texts [{name, text,
** hidden}] (those changed), display, journal, module, scenario (results newer than
** the last event's) and error only where they changed. Frames run are news only
** while paused. A page that meets a new session id drops its frame number, log
** position and results: that event carries the whole state.
*/
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bench/core/frame.h"
#include "bench/core/live_session.h"
#include "bench/core/mouse.h"
#include "bench/core/variables.h"

namespace bench {

/* results of a loaded scenario kept for the page; older ones are in the log */
constexpr size_t kScenarioResultsKept = 200;

struct ScenarioResult {
  uint64_t seq = 0; /* counts up across every scenario of the driver */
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

/* The module file behind the session, for a preview that follows a rebuilt one. */
struct ModuleView {
  std::string file;
  uint64_t loads = 0;  /* successful loads since the driver started: 1 after the first */
  std::string error;   /* why the file as it is now does not load, or why the module stopped */
  bool running = true; /* false once the module's process crashed, hung or ended */
  bool operator==(const ModuleView&) const = default;
};

struct PageState {
  std::string session;  /* new on every load of the module */
  uint64_t picture = 0; /* the number of the picture shown; new when the display list changes */
  uint64_t frames = 0;  /* frames run by this session when the state was taken */
  bool paused = false, held = false, overlay = false;
  bool display = false; /* the gauge's display lit: its power cover shows the clear image */
  std::string error;    /* why there is no session (the module could not be loaded again) */
  std::string gauge;
  std::vector<FrameElement> elements;
  std::vector<VariableValue> variables; /* catalogue order */
  JournalView journal;
  std::shared_ptr<const ModuleView> module;
  std::shared_ptr<const std::vector<MouseArea>> areas;
  std::shared_ptr<const std::deque<LiveSession::LogEntry>> log;
  std::shared_ptr<const ScenarioView> scenario;
};

/* What a page shows besides the picture, the variables and the frames run: the one
   list of those fields, which page_changed compares and a driver's idle check
   compares against the session as it stands, without taking a state. Views into
   the state it was made from. */
struct PageHead {
  std::string_view session, error;
  bool paused = false, held = false, overlay = false, display = false;
  JournalView journal;
  uint64_t log_seq = 0;                   /* the newest log entry's */
  const ScenarioView* scenario = nullptr; /* a new one on every change */
  const ModuleView* module = nullptr;     /* compared by value */
  bool operator==(const PageHead& o) const;
};
PageHead page_head(const PageState& s);

/* The page's state of a live session; `picture`, `paused`, `session` and the
   shared parts are the caller's. */
PageState observe(LiveSession& live);

/* Whether `store` holds the values observe() took into `variables` (catalogue
   order, doubles by their bits): an idle frame's check, which copies nothing. */
bool same_values(const std::vector<VariableValue>& variables, const VariableStore& store);

/* Whether a frame shows the display lit: its power cover element shows an image
   other than the dark one. A frame without that element counts as lit. */
bool display_lit(const Frame& frame);

/* The same display list: the same picture (doubles compared by their bits). */
bool same_picture(const std::vector<FrameElement>& a, const std::vector<FrameElement>& b);
/* Anything a page shows differs; `frames` counts only while paused, where a step is news. */
bool page_changed(const PageState& before, const PageState& now);

/* Everything: session, frame, frames, paused, held, overlay, display, repeat,
   journal, module, variables (with name, type, unit, group), texts, areas, log,
   scenario, error. */
std::string full_json(const PageState& now);
/* The changes from `before`, of the same session. Always: session, frame, frames,
   paused, held, overlay (a few bytes, and what a page keys on) and the arrays
   variables (those that changed) and log (entries newer than before's), possibly
   empty. Only where they changed: display, texts (those that changed), journal,
   module, scenario (its counts and the results newer than before's), error. */
std::string delta_json(const PageState& before, const PageState& now);

/* The pieces of the state. */
/* the mouse areas: number, name, box, cursor, flags, repeats */
nlohmann::ordered_json areas_json(const std::vector<MouseArea>& areas);
/* a variable: id, with `full` its name, type, unit and group, then value, and for a
   frequency its text and raw digits */
nlohmann::ordered_json variable_json(uint32_t id, double value, uint32_t raw, bool full);
/* a string element: name (of the known gauge `gauge`, from named_if_elements_fit), with
   `full` its box, then text and hidden */
nlohmann::ordered_json text_json(std::string_view gauge, const FrameElement& e, bool full);
/* the hold-repeat schedule */
nlohmann::ordered_json repeat_json();
/* a log entry: seq, kind, text, and a sound's URL */
nlohmann::ordered_json log_entry_json(const LiveSession::LogEntry& e);

}  // namespace bench
