/*
** The preview server's panel thread: it owns the session, makes every call into the
** module, runs the queued commands and the frames, and publishes a page state after
** each frame that changed anything.
*/
#include <cstdio>
#include <deque>
#include <random>

#include "bench/core/scenario_runner.h"
#include "bench/core/session.h"
#include "bench/serve/server_state.h"

namespace bench::serve {

namespace {

/* A new session's name: random, so that a page tells a restarted server from the old one. */
std::string new_session_id() {
  std::random_device random;
  uint64_t n = (uint64_t(random()) << 32) ^ random();
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(n));
  return text;
}

const char* scenario_status(StepResult::Status s) {
  switch (s) {
    case StepResult::Status::ok: return "ok";
    case StepResult::Status::failed: return "failed";
    default: return "error";
  }
}

}  // namespace

void PreviewServer::Impl::panel_main(std::promise<void>& ready) {
  std::unique_ptr<Session> session;
  std::unique_ptr<LiveSession> live;
  std::unique_ptr<ScenarioRunner> runner;
  std::string session_id, load_error;
  std::shared_ptr<const std::vector<MouseArea>> areas;
  std::shared_ptr<const std::deque<LiveSession::LogEntry>> log;
  ScenarioView scenario;
  std::shared_ptr<const ScenarioView> scenario_shown;
  uint64_t next_scenario = 1, next_result = 1;
  bool paused = false;
  /* picture numbers count up across sessions, so a page that knows no session ids
     still takes the first picture of a new one */
  uint64_t picture = 0;
  std::vector<FrameElement> drawn;
  bool drawn_overlay = false;
  std::string drawn_session;

  auto load = [&] {
    session = open_session(options.open, options.module, X87Mode{});
    live = std::make_unique<LiveSession>(*session);
    session_id = new_session_id();
    areas = std::make_shared<const std::vector<MouseArea>>(live->areas());
    log.reset();
    load_error.clear();
  };
  auto stop_scenario = [&](const char* state) {
    if (!runner) return;
    runner.reset();
    scenario.state = state;
    scenario.next_line = 0;
    scenario_shown = std::make_shared<const ScenarioView>(scenario);
  };
  auto reset = [&] {
    stop_scenario("stopped");
    /* the old gauge is killed and unloaded before the file is opened again, so the
       module's own state starts from its load as well */
    live.reset();
    session.reset();
    try {
      load();
      auto r = std::make_shared<Renderer>(session->bitmaps());
      std::lock_guard lock(publish_mutex);
      renderer = std::move(r);
    } catch (const std::exception& e) {
      live.reset();
      session.reset();
      session_id = new_session_id();
      areas.reset();
      log.reset();
      load_error = std::string("the module could not be loaded again: ") + e.what() + "; reset to try again";
    }
  };
  /* One scenario step: the commands up to and including the next that runs frames. */
  auto scenario_step = [&] {
    for (int n = 0; n < 1000 && runner && !runner->done(); ++n) {
      const ScenarioCommand& c = runner->commands()[runner->position()];
      const bool takes_time = c.op == ScenarioCommand::Op::frame || c.op == ScenarioCommand::Op::click;
      StepResult r = runner->step();
      ++scenario.run;
      ScenarioResult result{next_result++, r.line,   scenario_status(r.status),
                            r.expected,    r.actual, r.message};
      scenario.results.push_back(std::move(result));
      while (scenario.results.size() > kScenarioResultsKept) scenario.results.pop_front();
      const std::string where = std::string(kScenarioName) + ":" + std::to_string(r.line) + ": ";
      if (!r.output.empty()) live->note("dump", r.output);
      if (r.status == StepResult::Status::failed) {
        ++scenario.failed;
        live->note("scenario", where + "expectation failed: expected " + r.expected + ", actual " + r.actual);
      } else if (r.status == StepResult::Status::error) {
        live->note("error", r.message);
        stop_scenario("stopped");
        return;
      }
      if (runner->done()) {
        live->note("scenario", std::string(kScenarioName) + ": done, " + std::to_string(scenario.commands) +
                                   " commands, " + std::to_string(scenario.failed) +
                                   " expectation(s) failed");
        stop_scenario("done");
        return;
      }
      scenario.next_line = runner->commands()[runner->position()].line;
      scenario_shown = std::make_shared<const ScenarioView>(scenario);
      if (takes_time) return;
    }
  };
  auto advance = [&] {
    if (!live) return;
    if (runner) {
      scenario_step();
      return;
    }
    try {
      live->frames(1);
    } catch (const std::exception& e) {
      live->note("error", e.what());
    }
  };
  auto run_command = [&](PanelCommand& command, int& steps) {
    if (auto* e = std::get_if<PanelEvent>(&command)) {
      if (!live) return;
      try {
        live->apply(*e);
      } catch (const std::exception& x) {
        live->note("error", x.what());
      }
    } else if (auto* c = std::get_if<Control>(&command)) {
      switch (*c) {
        case Control::reset: reset(); break;
        case Control::pause: paused = true; break;
        case Control::resume: paused = false; break;
        case Control::step: ++steps; break;
      }
    } else if (auto* s = std::get_if<LoadScenario>(&command)) {
      if (!live) return;
      stop_scenario("stopped");
      scenario = ScenarioView{};
      scenario.id = next_scenario++;
      scenario.state = "running";
      scenario.commands = s->commands.size();
      scenario.next_line = s->commands.front().line;
      live->note("scenario", std::string(kScenarioName) + ": " + std::to_string(scenario.commands) +
                                 " commands loaded, run one frame at a time");
      runner =
          std::make_unique<ScenarioRunner>(*live, std::move(s->commands), kScenarioName, ScenarioEffects{});
      scenario_shown = std::make_shared<const ScenarioView>(scenario);
    }
  };
  auto publish = [&](bool first) {
    auto now = std::make_shared<PageState>(live ? observe(*live) : PageState{});
    now->session = session_id;
    now->paused = paused;
    now->error = load_error;
    now->areas = areas;
    if (live) {
      const auto& l = live->log();
      uint64_t last = l.empty() ? 0 : l.back().seq;
      if (!log || (log->empty() ? 0 : log->back().seq) != last)
        log = std::make_shared<const std::deque<LiveSession::LogEntry>>(l);
    }
    now->log = log;
    now->scenario = scenario_shown;
    if (picture == 0 || drawn_session != session_id || drawn_overlay != now->overlay ||
        !same_picture(drawn, now->elements)) {
      ++picture;
      drawn = now->elements;
      drawn_overlay = now->overlay;
      drawn_session = session_id;
    }
    now->picture = picture;
    {
      std::lock_guard lock(publish_mutex);
      if (!first && page && !page_changed(*page, *now)) return;
      page = std::move(now);
      ++version;
    }
    wake_streams();
  };

  try {
    load();
    renderer = std::make_shared<Renderer>(session->bitmaps());
  } catch (...) {
    ready.set_exception(std::current_exception());
    return;
  }
  /* the first frame of a session only switches the display on; a page starts with the second */
  advance();
  publish(true);
  ready.set_value();

  const auto period =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / kFramesPerSecond));
  auto next = Clock::now() + period;
  for (;;) {
    std::vector<PanelCommand> commands;
    {
      std::unique_lock lock(queue_mutex);
      queue_cv.wait_until(lock, next, [&] { return stopping || ask_pending; });
      if (stopping) break;
      if (ask_pending && Clock::now() < next) {
        /* a request waits for the journal: answer it between frames, not with an early one */
        ask_pending = false;
        lock.unlock();
        answer_asks(live.get(), false);
        continue;
      }
      commands.swap(queue);
    }
    int steps = 0;
    for (PanelCommand& c : commands) run_command(c, steps);
    if (!paused)
      advance();
    else
      for (; steps > 0; --steps) advance();
    publish(false);
    {
      std::lock_guard lock(queue_mutex);
      ask_pending = false;
    }
    answer_asks(live.get(), false);
    next += period;
    auto now = Clock::now();
    if (now > next + std::chrono::seconds(1)) next = now;
  }
  answer_asks(nullptr, true);
  /* the gauge is killed on the thread that ran it */
  runner.reset();
  live.reset();
  session.reset();
}

}  // namespace bench::serve
