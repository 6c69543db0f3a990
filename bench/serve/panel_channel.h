/*
** What passes between the preview's HTTP side and its panel thread, and nothing
** else: the commands queued for the panel (with the pause as the queue leaves it),
** the page state the panel thread publishes (its renderer and a version with it),
** and the journal requests. No HTTP library here: the HTTP side hears of a
** publication and of a journal's answer through the two callbacks it gives.
*/
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "bench/core/live_session.h"
#include "bench/core/page_api.h"
#include "bench/core/page_state.h"
#include "bench/core/scenario.h"
#include "bench/render/renderer.h"
#include "bench/serve/serve_options.h"

namespace bench::serve {

enum class Control { reset, restart, pause, resume, step };
struct LoadScenario {
  std::vector<ScenarioCommand> commands;
  std::string name; /* as its messages name it */
};
/* What the HTTP side asks of the panel thread, in the order asked. */
using PanelCommand = std::variant<PanelEvent, Control, LoadScenario>;

/* The latest publication: null page and renderer before the first. */
struct Published {
  uint64_t version = 0; /* counts the publications */
  std::shared_ptr<const PageState> page;
  std::shared_ptr<const Renderer> renderer; /* holds the bitmaps of the module of `page` */
  bool stopping = false;
};

using Clock = std::chrono::steady_clock;

class PanelChannel {
 public:
  struct Callbacks {
    /* after each publication, on the panel thread: the streams have news */
    std::function<void()> published;
    /* the journal's text for the requests waiting (null: no session, or the server
       stops; `closing` then says which), on the panel thread */
    std::function<void(std::shared_ptr<const std::string> text, bool closing)> journal;
  };
  explicit PanelChannel(Callbacks callbacks) : callbacks_(std::move(callbacks)) {}

  /* ---- the HTTP side ---- */

  /* Queues a command, or says why not: 503 while stopping or with kMaxQueuedCommands
     waiting, 409 for a step while the queue leaves the panel running. */
  std::optional<Refusal> send(PanelCommand command);
  /* A journal request waits: the panel thread answers it between two frames. */
  void ask_journal();
  Published latest() const;
  /* Whether stop() was called (either side). */
  bool stopping() const;
  /* No command is taken after this, and the panel thread's wait returns. */
  void stop();

  /* ---- the panel thread ---- */

  struct Taken {
    std::vector<PanelCommand> commands;
    bool stopping = false;
    bool journal_asked = false; /* before `until`: answer it, then wait again */
  };
  /* Waits until `until`, a stop or a journal request, and takes what is queued (the
     commands only at `until`, so they run with the frame). */
  Taken wait(Clock::time_point until);
  /* A new page state, with a new renderer when the module changed (null: the same). */
  void publish(std::shared_ptr<const PageState> page, std::shared_ptr<const Renderer> fresh = nullptr);
  /* Answers the journal requests waiting, with the text of `live` (none: null);
     nothing when none waits. */
  void answer_journal(LiveSession* live);
  /* The server stops: the requests still waiting get no text. */
  void close_journal();

 private:
  Callbacks callbacks_;
  mutable std::mutex queue_mutex_;
  std::condition_variable queue_cv_;
  std::vector<PanelCommand> queue_;
  bool paused_queued_ = false; /* as the queue leaves it, for refusing a step at once */
  bool journal_asked_ = false;
  bool stopping_ = false;

  mutable std::mutex publish_mutex_;
  Published published_;

  /* the last journal text answered, one copy for every download of it; panel thread only */
  std::shared_ptr<const std::string> journal_;
};

/* The panel thread's body (panel_thread.cpp): opens the module as `options` say and
   sets `ready` (or the exception that stopped it), then runs the frames, taking the
   commands from `channel` and publishing to it, until the channel stops. Every call
   into the module happens on this thread. */
void run_panel(const ServeOptions& options, PanelChannel& channel, std::promise<void>& ready);

}  // namespace bench::serve
