/*
** What the HTTP side and the panel thread of the preview server share: the server's
** state (its queue of panel commands, the latest page state, the waiting streams and
** journal requests, the connections and their deadlines) and the requests in it.
** Internal to bench/serve.
*/
#pragma once

#include <microhttpd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "bench/core/live_session.h"
#include "bench/core/page_state.h"
#include "bench/core/scenario.h"
#include "bench/render/renderer.h"
#include "bench/serve/serve.h"

namespace bench::serve {

using Clock = std::chrono::steady_clock;

/* What the server knows of one connection, for its deadline. */
struct Connection {
  int fd = -1;
  Clock::time_point deadline;
  bool shut = false;
};

/* One request, across the calls the library makes for it. */
struct Request {
  bool answered = false; /* a refusal queued before the body was read */
  bool too_large = false;
  bool asked = false;                 /* waiting, suspended, for the panel thread */
  std::optional<std::string> journal; /* its answer; none when the server stopped first */
  size_t limit = kMaxBodyBytes;
  std::string body;
};

enum class Control { reset, pause, resume, step };
struct LoadScenario {
  std::vector<ScenarioCommand> commands;
};
/* What the HTTP side asks of the panel thread, in the order asked. */
using PanelCommand = std::variant<PanelEvent, Control, LoadScenario>;

struct PreviewServer::Impl {
  struct Stream;
  ServeOptions options;
  int port = -1;
  int listen_fd = -1;
  MHD_Daemon* daemon = nullptr;

  std::mutex queue_mutex;
  std::condition_variable queue_cv;
  std::vector<PanelCommand> queue;
  bool paused_queued = false; /* as the queue leaves it, for refusing a step at once */
  bool ask_pending = false;   /* a request waits in asks */
  bool stopping = false;      /* guarded by queue_mutex and publish_mutex both */

  std::mutex publish_mutex;
  uint64_t version = 0;
  std::shared_ptr<const PageState> page;
  std::shared_ptr<Renderer> renderer;

  /* the picture of the latest page state, made when first asked for; HTTP thread only */
  std::shared_ptr<const PageState> pictured;
  std::string png;

  /* event streams waiting for a frame, each suspended in the library */
  std::mutex waiting_mutex;
  std::vector<MHD_Connection*> waiting;
  bool streams_closing = false; /* guarded by waiting_mutex */

  /* requests waiting, suspended, for the panel thread's answer (the journal) */
  std::mutex asks_mutex;
  std::vector<std::pair<MHD_Connection*, Request*>> asks;
  bool asks_closing = false; /* guarded by asks_mutex */

  std::mutex connections_mutex;
  std::set<Connection*> connections;

  std::mutex stop_mutex;
  std::condition_variable stop_cv;
  bool stop_requested = false;

  std::mutex rate_mutex;
  RateLimit rate{kMaxPostsPerSecond};
  std::atomic<int> streams{0};
  std::string wav;
  std::thread panel;

  explicit Impl(const ServeOptions& o) : options(o) {
    auto bytes = click_wav();
    wav.assign(bytes.begin(), bytes.end());
  }
  ~Impl() {
    if (listen_fd >= 0) close(listen_fd);
  }

  void start_panel() {
    std::promise<void> ready;
    auto loaded = ready.get_future();
    panel = std::thread([this, r = std::move(ready)]() mutable { panel_main(r); });
    try {
      loaded.get();
    } catch (...) {
      panel.join();
      throw;
    }
  }

  void request_stop() {
    {
      std::scoped_lock lock(queue_mutex, publish_mutex);
      stopping = true;
    }
    queue_cv.notify_all();
    {
      std::lock_guard lock(stop_mutex);
      stop_requested = true;
    }
    stop_cv.notify_all();
  }

  /* The reason of a refusal, or empty when queued. */
  std::string queue_command(PanelCommand command) {
    std::lock_guard lock(queue_mutex);
    if (stopping || queue.size() >= 1024) return "the panel is busy or stopping";
    if (auto* c = std::get_if<Control>(&command)) {
      if (*c == Control::step && !paused_queued)
        return "not paused: step runs one frame of a paused panel; pause first";
      if (*c == Control::pause) paused_queued = true;
      if (*c == Control::resume) paused_queued = false;
    }
    queue.push_back(std::move(command));
    return "";
  }

  /* Wakes every waiting event stream; with `closing`, none waits again. */
  void wake_streams(bool closing = false) {
    std::vector<MHD_Connection*> woken;
    {
      std::lock_guard lock(waiting_mutex);
      if (closing) streams_closing = true;
      woken.swap(waiting);
    }
    /* each was suspended, so each is still alive and is resumed exactly once */
    for (MHD_Connection* c : woken) MHD_resume_connection(c);
  }

  /* Answers the waiting asks (the journal's text from `live`, none when closing) and
     resumes them; under the lock, so that an ask is resumed once and after its suspend. */
  void answer_asks(LiveSession* live, bool closing) {
    std::lock_guard lock(asks_mutex);
    if (closing) asks_closing = true;
    if (asks.empty()) return;
    std::string text;
    if (live != nullptr && !closing) text = live->journal().text();
    for (auto& [connection, request] : asks) {
      if (live != nullptr && !closing) request->journal = text;
      MHD_resume_connection(connection);
    }
    asks.clear();
  }

  /* Shuts the sockets of connections past their deadline; the library then closes them. */
  void sweep(Clock::time_point now) {
    std::lock_guard lock(connections_mutex);
    for (Connection* c : connections)
      if (!c->shut && c->deadline < now) {
        c->shut = true;
        shutdown(c->fd, SHUT_RDWR);
      }
  }
  void set_deadline(MHD_Connection* connection, Clock::time_point deadline) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    if (info == nullptr || info->socket_context == nullptr) return;
    std::lock_guard lock(connections_mutex);
    static_cast<Connection*>(info->socket_context)->deadline = deadline;
  }

  std::shared_ptr<const PageState> latest() {
    std::lock_guard lock(publish_mutex);
    return page;
  }

  void panel_main(std::promise<void>& ready);
  MHD_Result answer(MHD_Connection* connection, const char* url, const char* method, const char* upload,
                    size_t* upload_size, void** request_slot);
  MHD_Result refuse_head(MHD_Connection* connection, const std::string& method, const std::string& url);
  MHD_Result route_get(MHD_Connection* connection, const std::string& url, Request& request);
  MHD_Result route_post(MHD_Connection* connection, const std::string& url, const std::string& body);
  MHD_Result send_frame(MHD_Connection* connection);
  MHD_Result stream(MHD_Connection* connection);
  ssize_t read_stream(Stream& s, char* buffer, size_t max);
  bool start(std::string& why);
};

}  // namespace bench::serve
