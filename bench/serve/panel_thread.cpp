/*
** The preview server's panel thread: an adapter over the session driver. It owns the
** driver (every call into the module happens here), applies the commands of the
** channel, runs the frames on the host's clock, publishes the driver's page state
** to the channel and, with --watch, loads the module again when its file changes.
*/
#include <exception>
#include <memory>

#include "bench/base/error.h"
#include "bench/core/panel_driver.h"
#include "bench/serve/module_watch.h"
#include "bench/serve/panel_channel.h"

namespace bench::serve {

void run_panel(const ServeOptions& options, PanelChannel& channel, std::promise<void>& ready) {
  const std::string file = options.module;
  /* watched, the module is loaded from a copy every time (module_watch.h), in this
     process or in a child (as `serve` runs every module) */
  PanelDriver::Opener open = [file, watch = options.watch, elsewhere = options.open] {
    if (!watch) return open_session(elsewhere, file, X87Mode{});
    return open_copy(file, [&](const std::string& copy) { return open_session(elsewhere, copy, X87Mode{}); });
  };
  /* one line for the terminal on each load and each failure */
  auto say = [&options](const std::string& line) {
    if (options.on_module) options.on_module(line);
  };
  std::unique_ptr<PanelDriver> driver;
  std::unique_ptr<WatchDebounce> debounce;
  uint64_t generation = 0;
  auto next_look = Clock::now();
  try {
    FileSignature first = look_at(file);
    PanelDriver::Options driven{file, {}, {}};
    /* watched, a file that does not load yet is waited for: the next good build loads */
    if (options.watch)
      driven.without_module = [&say](const std::string& why) {
        say("not loaded: " + why + "; waiting for a good build");
        return what_to_do(why);
      };
    driver = std::make_unique<PanelDriver>(open, std::move(driven));
    if (options.watch) debounce = std::make_unique<WatchDebounce>(first);
  } catch (...) {
    ready.set_exception(std::current_exception());
    return;
  }

  /* the renderer holds the module's bitmaps: taken again whenever a module is loaded */
  auto publish = [&](bool changed) {
    std::shared_ptr<const Renderer> fresh;
    if (driver->generation() != generation && driver->session() != nullptr) {
      try {
        fresh = std::make_shared<Renderer>(driver->session()->bitmaps());
        generation = driver->generation();
      } catch (const std::exception& e) {
        if (driver->live()) driver->live()->note("error", e.what());
      }
    }
    if (!changed && !fresh) return;
    channel.publish(driver->state(), std::move(fresh));
  };
  auto watch = [&] {
    if (!debounce || Clock::now() < next_look) return;
    next_look = Clock::now() + kWatchInterval;
    if (!debounce->look(look_at(file), Clock::now())) return;
    try {
      driver->reload(open());
      say("loaded " + printable(file));
    } catch (const std::exception& e) {
      driver->set_module_error(what_to_do(e.what()));
      say("not loaded: " + std::string(e.what()));
    }
  };
  /* a module that stopped is said once, when it stops (a first load that failed was said) */
  std::string said_stop = driver->not_running();
  auto say_stop = [&] {
    std::string why = driver->not_running();
    if (why == said_stop) return;
    said_stop = why;
    if (!why.empty() && !channel.stopping()) say(why);
  };
  auto run_command = [&](PanelCommand& command, int& steps) {
    if (auto* e = std::get_if<PanelEvent>(&command)) {
      driver->apply(*e);
    } else if (auto* c = std::get_if<Control>(&command)) {
      switch (*c) {
        case Control::reset:
          driver->reset();
          if (driver->not_running().empty()) say("loaded " + printable(file) + " again (reset)");
          break;
        case Control::restart:
          /* as a rebuilt file is taken: the journal replayed, the input of a crash left out */
          try {
            driver->reload(open());
            say("loaded " + printable(file) + " again, keeping the session (restart)");
          } catch (const std::exception& failed) {
            driver->set_module_error(what_to_do(failed.what()));
            say("not loaded: " + std::string(failed.what()));
          }
          break;
        case Control::pause: driver->set_paused(true); break;
        case Control::resume: driver->set_paused(false); break;
        case Control::step: ++steps; break;
      }
    } else if (auto* s = std::get_if<LoadScenario>(&command)) {
      driver->run_scenario(std::move(s->commands), s->name);
    }
  };

  publish(true);
  ready.set_value();

  const auto period =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / kFramesPerSecond));
  auto next = Clock::now() + period;
  for (;;) {
    PanelChannel::Taken taken = channel.wait(next);
    if (taken.stopping) break;
    if (taken.journal_asked) {
      /* a request waits for the journal: answer it between frames, not with an early one */
      channel.answer_journal(driver->live());
      continue;
    }
    std::vector<PanelCommand>& commands = taken.commands;
    int steps = 0;
    for (PanelCommand& c : commands) run_command(c, steps);
    watch();
    if (!driver->paused())
      driver->advance();
    else
      for (; steps > 0; --steps) driver->advance();
    say_stop();
    publish(driver->publish());
    channel.answer_journal(driver->live());
    next += period;
    auto now = Clock::now();
    if (now > next + std::chrono::seconds(1)) next = now;
  }
  channel.close_journal();
  /* the gauge is killed on the thread that ran it */
  driver.reset();
}

}  // namespace bench::serve
