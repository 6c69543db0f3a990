/*
** The session driver both back ends of the page use: the served preview's panel
** thread and the static page's core are thin adapters over it. It owns the live
** session (and its module's Session), a loaded scenario and how it runs, and the
** page's state; it reloads the module for a reset or a rebuilt file and replays the
** journal onto it. Pure: opening the module file is the caller's Opener, clocks,
** pictures and sockets are the caller's too.
**
** A loaded scenario runs in place of the free frames, as fast as a reload's replay:
** each advance() runs up to kReplayFramesPerStep of its frames and
** kReplayCommandsPerStep of its commands, so that a reset, a stop or the page's
** next event lands between steps; then the session goes on live. While paused,
** each advance() (a Step) runs its commands up to and including the next `frame`
** or `click`, and of a `frame` command at most kScenarioSliceFrames frames.
*/
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bench/core/live_session.h"
#include "bench/core/page_api.h"
#include "bench/core/page_state.h"
#include "bench/core/scenario_runner.h"
#include "bench/core/session.h"

namespace bench {

/* Frames of one scenario step: some 10 ms of frames natively and well under a
   second in the page's WebAssembly, so the page and a stop never wait long. */
constexpr int kScenarioSliceFrames = 256;
/* Commands one step runs at most when none of them runs frames (sets, expectations),
   so a scenario of thousands of them still yields to the frames and the page. */
constexpr int kScenarioCommandsPerStep = 1000;
/* Frames a reload's replay runs a step: a journal of hours of frames comes back
   over a few seconds of steps of some 100 ms each, not in one long stall. */
constexpr int kReplayFramesPerStep = 8192;
/* and at most this many of its lines, for a journal of presses and changes */
constexpr int kReplayCommandsPerStep = 10000;
/* Events that come while a replay runs wait for its end, up to this many (the
   server queues at most 1024 a frame); more are dropped, and the log says so. */
constexpr size_t kReplayHeldEvents = 4096;

class PanelDriver {
 public:
  /* Opens the module afresh: a new Session, or throws BenchError. */
  using Opener = std::function<std::unique_ptr<Session>()>;
  struct Options {
    std::string module_file;                     /* as the state names it */
    std::function<std::string()> new_session_id; /* default: 16 random hex digits */
    /* Set, a first load that fails leaves no session in place of throwing: the state
       says what this makes of the reason, until a reset or reload succeeds. */
    std::function<std::string(const std::string& why)> without_module;
  };

  /* Opens the module and runs the preview's first frame; throws what the Opener
     throws, unless Options::without_module is set. */
  PanelDriver(Opener open, Options options);
  ~PanelDriver();
  PanelDriver(const PanelDriver&) = delete;
  PanelDriver& operator=(const PanelDriver&) = delete;

  /* The events in order, then advance(): the page's frame. */
  void tick(std::span<const PanelEvent> events);
  /* An event between frames; an error from the module's side goes to the log. */
  void apply(const PanelEvent& event);
  /* One free frame, or one step of a loaded scenario. Nothing without a session. */
  void advance();

  /* Runs `text` on the session as it stands, in place of the free frames. Returns ""
     or why it is refused (prepare_scenario of page_api.h, or no session). A new scenario replaces a
     running one. */
  std::string load_scenario(std::string_view text, const std::string& name = kScenarioName);
  /* The same with commands prepare_scenario took. */
  void run_scenario(std::vector<ScenarioCommand> commands, const std::string& name = kScenarioName);

  /* The gauge killed and unloaded, the module opened again: defaults, an empty
     journal and log, a new session id; a running scenario stops, a pause stays.
     When the module does not load, the state says why and there is no session
     until a reset or reload succeeds. */
  void reset();
  /* A module opened from a new file in place of the current one: the journal of the
     session replayed onto it (the panel as the user left it, a held press still
     held), a new session id, "module reloaded, N steps replayed" in the log. The
     replay runs over the next advance() calls, kReplayFramesPerStep frames each;
     events that come meanwhile are applied after it, and a scenario is refused. */
  void reload(std::unique_ptr<Session> fresh);
  bool replaying() const { return replay_ != nullptr; }
  /* Why the module's file as it is now does not load (empty: it loads again); the
     session, if any, goes on with the last good module. */
  void set_module_error(std::string why);

  /* While paused, an event waits for the next advance() (a Step) or the resume, as
     the static page's wait for its next frame: up to kReplayHeldEvents of them, more
     are dropped and the log says so. */
  void set_paused(bool paused);
  bool paused() const { return paused_; }

  /* Takes the page's state of the session as it stands; true when it differs from
     the last taken (see page_changed). */
  bool publish();
  /* The last state taken: never null after construction. */
  std::shared_ptr<const PageState> state() const { return state_; }

  /* Why no module runs: its process stopped (crashed, hung, ended), or it could not
     be loaded again; empty while one runs. Events and frames wait for a reset or,
     with a rebuilt file, a reload. */
  std::string not_running() const;

  /* Null while the module could not be loaded again. */
  LiveSession* live() { return live_.get(); }
  Session* session() { return session_.get(); }
  /* Counts up on every module loaded (start, reset, reload): a caller that keeps
     anything from the module, such as its bitmaps, takes them again when it moves. */
  uint64_t generation() const { return module_.loads; }
  bool scenario_running() const { return runner_ != nullptr; }

 private:
  void start_session(std::unique_ptr<Session> session, bool first_frame);
  void scenario_step();
  void stop_scenario(const char* state);
  void record(const StepResult& r);
  void show_scenario();
  void replay_step();
  /* After a step: a module whose process stopped on it is said once, in the log and
     in the module's state; no frame runs from then on. */
  void check_stopped();
  bool unchanged() const;

  Opener open_;
  std::function<std::string()> new_id_;
  std::unique_ptr<Session> session_;
  std::unique_ptr<LiveSession> live_;
  std::unique_ptr<ScenarioRunner> runner_;
  std::string runner_name_;
  /* a reload's replay: the journal it replays, its runner, what waits for its end */
  struct Replay;
  std::unique_ptr<Replay> replay_;
  std::string session_id_, load_error_;
  bool paused_ = false;
  std::vector<PanelEvent> waiting_; /* the events that came while paused */
  size_t waiting_dropped_ = 0;
  void apply_waiting();
  ModuleView module_;
  std::shared_ptr<const ModuleView> module_shown_;
  std::shared_ptr<const std::vector<MouseArea>> areas_;
  std::shared_ptr<const std::deque<LiveSession::LogEntry>> log_;
  ScenarioView scenario_;
  std::shared_ptr<const ScenarioView> scenario_shown_;
  uint64_t next_scenario_ = 1, next_result_ = 1;
  /* picture numbers count up across sessions, so a page that knows no session ids
     still takes the first picture of a new one */
  uint64_t picture_ = 0;
  std::vector<FrameElement> drawn_;
  bool drawn_overlay_ = false;
  std::string drawn_session_;
  std::shared_ptr<const PageState> state_;
};

/* 16 random hex digits: a new session's name, so a page tells a restarted server
   from the old one. */
std::string random_session_id();

}  // namespace bench
