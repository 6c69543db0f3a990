/*
** The session driver: loads and reloads, a scenario run a step at a time, and the
** page's state taken after each frame.
*/
#include "bench/core/panel_driver.h"

#include <cstdio>
#include <exception>
#include <random>

#include "bench/base/error.h"

namespace bench {

namespace {

// scenario_json compares these exact words to choose between expected and actual or a message, so
// a change here must be made there as well.
const char* status_word(StepResult::Status s) {
  switch (s) {
    case StepResult::Status::ok: return "ok";
    case StepResult::Status::failed: return "failed";
    default: return "error";
  }
}

// These are the commands after which a paused scenario step ends, so that their picture can be
// seen.
bool takes_time(const ScenarioCommand& c) {
  return c.op == ScenarioCommand::Op::frame || c.op == ScenarioCommand::Op::click;
}

/* The lines of `source` from the runner's next command on, what a replay cut short
   had still to run, and how many commands they hold; "" when none are left. */
std::string unreplayed(const std::string& source, const ScenarioRunner& runner, size_t& commands) {
  commands = 0;
  if (runner.done()) return "";
  size_t at = 0;
  for (int n = 1; n < runner.commands()[runner.position()].line; ++n) {
    const size_t end = source.find('\n', at);
    if (end == std::string::npos) return "";
    at = end + 1;
  }
  commands = runner.commands().size() - runner.position();
  return source.substr(at);
}

}  // namespace

struct PanelDriver::Replay {
  std::string journal; /* its source, for a reload that comes before it ends */
  bool overlay = false, journal_full = false, stopped_scenario = false;
  Journal::LeftOut left_out; /* the input the previous module stopped after, not in the journal */
  std::unique_ptr<ScenarioRunner> runner;
  size_t steps = 0;
  std::vector<PanelEvent> held; /* events that came meanwhile */
  size_t dropped = 0;
};

// Two 32-bit draws fill the high and low halves of the number. It prints as 16 hex digits with
// leading zeros, and the 17th byte is for the terminating null.
std::string random_session_id() {
  std::random_device random;
  uint64_t n = (uint64_t(random()) << 32) ^ random();
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(n));
  return text;
}

PanelDriver::PanelDriver(Opener open, Options options)
    : open_(std::move(open)),
      new_id_(options.new_session_id ? std::move(options.new_session_id) : random_session_id) {
  module_.file = std::move(options.module_file);
  try {
    start_session(open_(), true);
  } catch (const std::exception& e) {
    // Without a fallback the failed load goes to the caller. With one, the driver lives on without
    // a session: it still gets an id and a reason to show, and a later reset() can try the load
    // again.
    if (!options.without_module) throw;
    session_id_ = new_id_();
    load_error_ = options.without_module(e.what());
    module_.error = load_error_;
    module_shown_ = std::make_shared<const ModuleView>(module_);
  }
  /* the first frame of a session only switches the display on; a page starts with the second */
  advance();
  publish();
}

PanelDriver::~PanelDriver() {
  /* the runners read the live session, which reads the Session: gone in that order */
  replay_.reset();
  runner_.reset();
  live_.reset();
  session_.reset();
}

// Any earlier live session must be gone before this call, since replacing session_ destroys the
// Session it reads. The load is counted only after LiveSession has been built, so an attempt that
// throws leaves `loads` as it was.
void PanelDriver::start_session(std::unique_ptr<Session> session, bool first_frame) {
  session_ = std::move(session);
  live_ = std::make_unique<LiveSession>(
      *session_, first_frame ? LiveSession::Start::first_frame : LiveSession::Start::bare);
  session_id_ = new_id_();
  areas_ = std::make_shared<const std::vector<MouseArea>>(live_->areas());
  // publish() keeps its copy of the log while the newest number stays the same. Two sessions may
  // both end at entry 3, so without this the page could go on seeing the old session's log.
  log_.reset();
  load_error_.clear();
  ++module_.loads;
  module_.error.clear();
  module_.running = true;
  module_shown_ = std::make_shared<const ModuleView>(module_);
}

// Events go in before the frame, so the frame run by this tick already shows their effect.
void PanelDriver::tick(std::span<const PanelEvent> events) {
  for (const PanelEvent& e : events) apply(e);
  advance();
}

void PanelDriver::set_paused(bool paused) {
  paused_ = paused;
  if (!paused_) apply_waiting();
}

void PanelDriver::apply_waiting() {
  std::vector<PanelEvent> events;
  events.swap(waiting_);
  waiting_dropped_ = 0;
  for (const PanelEvent& e : events) apply(e);
}

void PanelDriver::apply(const PanelEvent& event) {
  if (!live_ || !live_->stopped().empty()) return;
  if (paused_) {
    if (waiting_.size() < kReplayHeldEvents)
      waiting_.push_back(event);
    else if (waiting_dropped_++ == 0)
      live_->note("error", "more than " + std::to_string(kReplayHeldEvents) +
                               " presses and changes wait for Step or Resume; later ones are dropped");
    return;
  }
  if (replay_) {
    if (replay_->held.size() < kReplayHeldEvents)
      replay_->held.push_back(event);
    else
      ++replay_->dropped;
    return;
  }
  try {
    live_->apply(event);
  } catch (const std::exception& e) {
    if (live_->stopped().empty()) live_->note("error", e.what());
  }
  check_stopped();
}

void PanelDriver::advance() {
  if (!live_) return;
  if (paused_ && !waiting_.empty()) {
    paused_ = false; /* what waited for this step lands before its frame */
    apply_waiting();
    paused_ = true;
  }
  if (live_->stopped().empty()) {
    if (replay_) {
      replay_step();
    } else if (runner_) {
      scenario_step();
    } else {
      try {
        live_->frames(1);
      } catch (const std::exception& e) {
        if (live_->stopped().empty()) live_->note("error", e.what());
      }
    }
  }
  check_stopped();
}

void PanelDriver::check_stopped() {
  // module_.running makes the report happen once per session: it is cleared at the end and set
  // again only by start_session(). Later calls on the stopped session return here.
  if (!live_ || live_->stopped().empty() || !module_.running) return;
  const std::string& messages = live_->stopped_messages();
  live_->note("error", live_->stopped() + (messages.empty() ? "" : "; its last messages: " + messages) +
                           (replay_ ? "" : "; the last good picture stays: reset to start the module again"));
  if (replay_) {
    replay_.reset();
    live_->note("module", "the replay stopped where the module did");
  }
  stop_scenario("stopped");
  module_.error = live_->stopped();
  module_.running = false;
  module_shown_ = std::make_shared<const ModuleView>(module_);
}

// An empty string means the module is running; any other text is the reason it is not.
std::string PanelDriver::not_running() const {
  if (!live_) return load_error_.empty() ? "the module is not loaded" : load_error_;
  if (!module_.running) return module_.error;
  return "";
}

// Returns the reason for a refusal, or an empty string once the scenario has been taken. The text
// is checked before anything is stopped, so a refused one leaves the running scenario alone.
std::string PanelDriver::load_scenario(std::string_view text, const std::string& name) {
  if (!live_) return std::string(kNotLoaded) + "; reset to try again";
  if (replay_) return "the module is being reloaded; load the scenario again once it is back";
  auto prepared = prepare_scenario(text, name);
  if (!prepared) return prepared.why().reason;
  run_scenario(std::move(*prepared), name);
  return "";
}

void PanelDriver::run_scenario(std::vector<ScenarioCommand> commands, const std::string& name) {
  if (!live_ || commands.empty()) return;
  if (replay_) {
    live_->note("error",
                printable(name) + ": not run: the module is being reloaded; load it again once it is back");
    return;
  }
  stop_scenario("stopped");
  scenario_ = ScenarioView{};
  // The new id makes delta_json send this load's results from the start. The count and first line
  // are read before `commands` is moved into the runner, and front() is valid because an empty
  // list returned above.
  scenario_.id = next_scenario_++;
  scenario_.state = "running";
  scenario_.commands = commands.size();
  scenario_.next_line = commands.front().line;
  runner_name_ = name;
  live_->note("scenario", printable(name) + ": " + std::to_string(scenario_.commands) + " commands loaded");
  runner_ = std::make_unique<ScenarioRunner>(*live_, std::move(commands), name, ScenarioEffects{});
  show_scenario();
}

// Pages see only this copy, so edits to scenario_ stay unseen until the next call. Its new address
// is also what the page comparisons take as a change.
void PanelDriver::show_scenario() { scenario_shown_ = std::make_shared<const ScenarioView>(scenario_); }

void PanelDriver::stop_scenario(const char* state) {
  // With no runner nothing happens, so a scenario that ended as "done" keeps that state when a
  // reset or a new load comes later.
  if (!runner_) return;
  runner_.reset();
  scenario_.state = state;
  scenario_.next_line = 0;
  show_scenario();
}

void PanelDriver::record(const StepResult& r) {
  ++scenario_.run;
  scenario_.results.push_back(
      {next_result_++, r.line, status_word(r.status), r.expected, r.actual, r.message});
  while (scenario_.results.size() > kScenarioResultsKept) scenario_.results.pop_front();
}

void PanelDriver::scenario_step() {
  const std::string name = printable(runner_name_);
  /* Paused, a step runs the commands up to and including the next frame or click, so
     that Step shows each; live, as many as a reload's replay runs in a step, so that a
     long scenario is over in a few steps and the session goes on live. */
  const bool one_at_a_time = paused_;
  int budget = one_at_a_time ? kScenarioSliceFrames : kReplayFramesPerStep;
  const int most = one_at_a_time ? kScenarioCommandsPerStep : kReplayCommandsPerStep;
  for (int n = 0; n < most && budget > 0 && runner_ && !runner_->done(); ++n) {
    // Must be read before the step, which may move the runner on to another command.
    const bool timed = takes_time(runner_->commands()[runner_->position()]);
    const uint64_t before = live_->frames_run();
    StepResult r;
    try {
      r = runner_->step(budget);
    } catch (const std::exception& e) {
      r.status = StepResult::Status::error;
      r.message = e.what();
    }
    budget -= static_cast<int>(live_->frames_run() - before);
    // An unfinished command is not recorded, so it counts once in `run` when its last slice ends,
    // however many steps it took.
    if (r.more) break; /* a slice of a long `frame`: the rest on the next steps */
    record(r);
    if (!r.output.empty()) live_->note("dump", r.output);
    // Returning without show_scenario() is fine, because advance() calls check_stopped() next, and
    // that ends the scenario and shows it with this result included.
    if (!live_->stopped().empty()) return; /* said by check_stopped */
    if (r.status == StepResult::Status::failed) {
      ++scenario_.failed;
      live_->note("scenario", name + ":" + std::to_string(r.line) + ": expectation failed: expected " +
                                  r.expected + ", actual " + r.actual);
    } else if (r.status == StepResult::Status::error) {
      live_->note("error", r.message);
      live_->note("scenario", name + " stopped");
      stop_scenario("stopped");
      return;
    }
    if (runner_->done()) {
      live_->note("scenario", name + " done, " + std::to_string(scenario_.commands) + " commands, " +
                                  std::to_string(scenario_.failed) + " expectation(s) failed");
      stop_scenario("done");
      return;
    }
    if (timed && one_at_a_time) break;
  }
  // Reached only with commands left, since the ends of a scenario return above, so position() is a
  // valid index. This also shows the results recorded in this step.
  scenario_.next_line = runner_->commands()[runner_->position()].line;
  show_scenario();
}

void PanelDriver::reset() {
  replay_.reset();
  waiting_.clear(); /* inputs to the session it ends */
  stop_scenario("stopped");
  /* the old gauge is killed and unloaded before the file is opened again, so the
     module's own state starts from its load as well */
  live_.reset();
  session_.reset();
  try {
    start_session(open_(), true);
  } catch (const std::exception& e) {
    live_.reset();
    session_.reset();
    session_id_ = new_id_();
    areas_.reset();
    log_.reset();
    load_error_ = std::string("the module could not be loaded again: ") + e.what() + "; reset to try again";
  }
}

void PanelDriver::reload(std::unique_ptr<Session> fresh) {
  if (!fresh) return;
  auto replay = std::make_unique<Replay>();
  if (replay_) {
    /* a reload before the last one was replayed: the same session, and what waited */
    replay = std::move(replay_);
    replay->runner.reset();
    replay->steps = 0;
  } else if (live_) {
    replay->journal = live_->journal().text();
    replay->overlay = live_->overlay();
    replay->journal_full = live_->journal().full();
    if (!live_->stopped().empty()) replay->left_out = live_->left_out();
  }
  replay->stopped_scenario = replay->stopped_scenario || runner_ != nullptr;
  stop_scenario("stopped");
  live_.reset();
  session_.reset();
  if (replay->journal.empty()) {
    /* no session to bring back: the new module starts as a reset would */
    start_session(std::move(fresh), true);
    live_->note("module", "module reloaded, 0 steps replayed");
    check_stopped();
    return;
  }
  start_session(std::move(fresh), false);
  try {
    replay->runner = std::make_unique<ScenarioRunner>(*live_, parse_scenario(replay->journal, "journal"),
                                                      "journal", ScenarioEffects{});
  } catch (const std::exception& e) {
    live_->note("error", std::string("the journal cannot be replayed: ") + e.what());
    return;
  }
  replay_ = std::move(replay);
}

void PanelDriver::replay_step() {
  Replay& r = *replay_;
  std::string failure;
  int budget = kReplayFramesPerStep;
  try {
    for (int n = 0; budget > 0 && n < kReplayCommandsPerStep && !r.runner->done(); ++n) {
      const uint64_t before = live_->frames_run();
      StepResult s = r.runner->step(budget);
      budget -= static_cast<int>(live_->frames_run() - before);
      if (s.status == StepResult::Status::error) {
        failure = s.message;
        break;
      }
      if (!s.more) ++r.steps; /* a journal holds no expectation to fail */
    }
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (failure.empty() && !r.runner->done()) return;
  std::unique_ptr<Replay> done = std::move(replay_);
  const bool crashed_again = !failure.empty() && !live_->stopped().empty();
  size_t kept = 0;
  /* the session after the step this version crashed in is not lost with it */
  if (crashed_again) live_->keep_unreplayed(unreplayed(done->journal, *done->runner, kept));
  done->runner.reset();
  if (done->overlay) apply(SetOverlay{true});
  std::string text = "module reloaded, " + std::to_string(done->steps) + " steps replayed";
  if (done->left_out.step > 0)
    text += "; step " + std::to_string(done->left_out.step) + " (" + done->left_out.line +
            ") led the previous version to crash and was left out";
  if (crashed_again)
    text += "; the replay stopped at step " + std::to_string(done->steps + 1) +
            ", where this version crashed too" +
            (kept > 0
                 ? " (the " + std::to_string(kept) + " steps after it stay in the journal for the next build)"
                 : "");
  if (done->journal_full) text += " (the journal was full, so the session stops short of where it was)";
  if (done->stopped_scenario) text += "; the running scenario was stopped";
  live_->note("module", text);
  if (!failure.empty() && live_->stopped().empty()) live_->note("error", "the replay stopped: " + failure);
  for (const PanelEvent& e : done->held) apply(e);
  if (done->dropped > 0)
    live_->note("error",
                std::to_string(done->dropped) + " presses and changes made during the reload were dropped");
}

void PanelDriver::set_module_error(std::string why) {
  // The same reason again makes no new view, so repeated checks of one bad file are not news. An
  // empty reason clears the module's error but leaves load_error_, as there is still no session.
  if (why == module_.error) return;
  module_.error = std::move(why);
  /* with no session, the file's reason is the session's too */
  if (!live_ && !module_.error.empty()) load_error_ = module_.error;
  module_shown_ = std::make_shared<const ModuleView>(module_);
}

/* What publish() would take compared with the last state taken, without taking it:
   true when the picture number would stay and page_changed would find nothing, so
   an idle frame copies, allocates and compares no more than this. */
bool PanelDriver::unchanged() const {
  if (!state_ || !live_ || picture_ == 0) return false;
  const PageState& s = *state_;
  if (drawn_session_ != session_id_ || drawn_overlay_ != live_->overlay()) return false;
  if (paused_ && s.frames != live_->frames_run()) return false;
  const Frame& f = live_->frame();
  const auto& log = live_->log();
  const Journal& j = live_->journal();
  const PageHead now{.session = session_id_,
                     .error = load_error_,
                     .paused = paused_,
                     .held = live_->held(),
                     .overlay = live_->overlay(),
                     .display = !f.elements.empty() && display_lit(f),
                     .journal = {.bytes = j.bytes(),
                                 .limit_bytes = j.limit_bytes(),
                                 .full = j.full(),
                                 .lost_frames = j.lost_frames(),
                                 .lost_changes = j.lost_changes()},
                     .log_seq = log.empty() ? 0 : log.back().seq,
                     .scenario = scenario_shown_.get(),
                     .module = module_shown_.get()};
  if (!(now == page_head(s))) return false;
  if (!same_picture(drawn_, f.elements)) return false;
  return same_values(s.variables, live_->session().variables());
}

bool PanelDriver::publish() {
  if (unchanged()) return false;
  auto now = std::make_shared<PageState>(live_ ? observe(*live_) : PageState{});
  now->session = session_id_;
  now->paused = paused_;
  now->error = load_error_;
  now->areas = areas_;
  now->module = module_shown_;
  if (live_) {
    const auto& l = live_->log();
    uint64_t last = l.empty() ? 0 : l.back().seq;
    // The log is copied only when its newest number differs from the copy's; otherwise successive
    // states share one copy.
    if (!log_ || (log_->empty() ? 0 : log_->back().seq) != last)
      log_ = std::make_shared<const std::deque<LiveSession::LogEntry>>(l);
  }
  now->log = log_;
  now->scenario = scenario_shown_;
  // The number rises for a new session or a switched overlay even when the elements are equal,
  // since both call for a new picture. The first publish always passes, so a published picture is
  // never number 0.
  if (picture_ == 0 || drawn_session_ != session_id_ || drawn_overlay_ != now->overlay ||
      !same_picture(drawn_, now->elements)) {
    ++picture_;
    drawn_ = now->elements;
    drawn_overlay_ = now->overlay;
    drawn_session_ = session_id_;
  }
  now->picture = picture_;
  if (state_ && !page_changed(*state_, *now)) return false;
  // A new object replaces the old one instead of changing it, so whoever still holds the previous
  // state can compare against it.
  state_ = std::move(now);
  return true;
}

}  // namespace bench
