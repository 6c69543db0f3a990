/*
** The preview server's HTTP side: its daemon, the requests in it, the waiting
** streams and journal requests, the connections and their deadlines, and the
** channel (panel_channel.h) that is all it shares with the panel thread. Internal
** to bench/serve.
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

#include "bench/core/page_state.h"
#include "bench/serve/connections.h"
#include "bench/serve/panel_channel.h"
#include "bench/serve/request_checks.h"
#include "bench/serve/serve_options.h"

namespace bench::serve {

struct Route;

/* One request, across the calls the library makes for it. */
struct Request {
  bool started = false;    /* its head has been checked: the next calls bring its body */
  size_t target_bytes = 0; /* the request target as it arrived, before unescaping */
  std::string url;
  bool head = false; /* a HEAD, served as a GET without the body */
  const Route* route = nullptr;
  bool answered = false; /* a refusal queued before the body was read */
  bool too_large = false;
  bool asked = false; /* waiting, suspended, for the panel thread */
  /* its answer, one copy shared by every download of the same text; none when the
     server stopped first */
  std::shared_ptr<const std::string> journal;
  size_t limit = kMaxBodyBytes;
  std::string body;
};

struct Stream;

struct ServerState {
  ServeOptions options;
  int port = -1;
  int listen_fd = -1;
  MHD_Daemon* daemon = nullptr;

  PanelChannel channel;

  /* the picture of the latest page state, made when first asked for; HTTP thread only */
  std::shared_ptr<const PageState> pictured;
  std::shared_ptr<const std::string> png;

  /* the open event streams; those waiting for a frame are suspended in the library */
  std::mutex streams_mutex;
  std::vector<Stream*> streams;
  bool streams_closing = false; /* guarded by streams_mutex */

  /* requests waiting, suspended, for the panel thread's answer (the journal) */
  std::mutex asks_mutex;
  std::vector<std::pair<MHD_Connection*, Request*>> asks;
  bool asks_closing = false; /* guarded by asks_mutex */

  std::mutex connections_mutex;
  ConnectionTable connections;

  /* what Host and Origin are checked against; the machine's addresses are read again
     from time to time for a wildcard bind */
  std::mutex binding_mutex;
  Binding binding;

  std::mutex stop_mutex;
  std::condition_variable stop_cv;
  bool stop_requested = false;

  std::mutex rate_mutex;
  RateLimit rate{kMaxPostsPerSecond};
  std::shared_ptr<const std::string> wav;
  std::thread panel;

  explicit ServerState(const ServeOptions& o);
  ~ServerState();

  void start_panel();
  void request_stop();

  /* Wakes every waiting event stream; with `closing`, none waits again. */
  void wake_streams(bool closing = false);
  /* Answers the waiting asks (the journal's text, none when there is no session or
     when closing) and resumes them; under the lock, so that an ask is resumed once
     and after its suspend. */
  void answer_asks(std::shared_ptr<const std::string> text, bool closing);

  /* Shuts the sockets of connections past their deadline and of streams whose
     client stopped reading; the library then closes them. */
  void sweep(Clock::time_point now);
  void refresh_addresses();
  Binding current_binding();
  Connection* connection_of(MHD_Connection* connection);

  MHD_Result answer(MHD_Connection* connection, const char* url, const char* method, const char* http_version,
                    const char* upload, size_t* upload_size, void** request_slot);
  bool start(std::string& why);
  void set_deadline(MHD_Connection* connection, Clock::time_point deadline);

  /* the event streams (event_stream.cpp) */
  MHD_Result stream(MHD_Connection* connection, const Request& request);
  ssize_t read_stream(Stream& s, char* buffer, size_t max);
  /* marks `s` to end and shuts its socket; `resume` gets it when it was waiting */
  void end_stream(Stream& s, std::vector<MHD_Connection*>& resume);
  void close_stalled_streams(Clock::time_point now);
  int open_streams();
};

}  // namespace bench::serve
