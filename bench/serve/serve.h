/*
** `morvaltine-bench serve`, the live preview in the browser: the server's public face.
** One panel thread (panel_thread.cpp) owns the session and makes every call into
** the module; HTTP handlers only queue commands for it and read the page states it
** took after its frames. The routes are the table in routes.cpp, the only list of
** them; every limit is in limits.h with its reason; the pure request checks are
** request_checks.h; connections and their deadlines connections.h; the event
** streams event_stream.h.
**
** The state and its changes events are described beside the code that writes
** them, in bench/core/page_state.h.
*/
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "bench/serve/serve_options.h"

namespace bench {

namespace serve {

/* what the HTTP side and the panel thread share (server_state.h) */
struct ServerState;

/* The preview server. The constructor loads the module on the panel thread (throws
   BenchError when that fails) and starts the frames. */
class PreviewServer {
 public:
  explicit PreviewServer(const ServeOptions& options);
  ~PreviewServer(); /* stops and joins */
  PreviewServer(const PreviewServer&) = delete;
  PreviewServer& operator=(const PreviewServer&) = delete;

  /* false when the address cannot be bound, errno saying why (EADDRINUSE: the port is taken) */
  bool bind(int port);
  /* the port chosen, or -1 */
  int bind_to_any_port();
  int port() const;
  /* Starts answering on the bound socket; false, with the reason in `why`, when the
     HTTP side cannot start (no socket bound, or the library cannot, as with too few
     file descriptors). */
  bool start(std::string& why);
  /* After start: answers until stop(). */
  void run();
  /* start, then run; false when it could not start */
  bool listen_after_bind();
  void stop();
  /* the event streams the library still holds, those being closed included */
  int event_streams() const;

 private:
  std::unique_ptr<ServerState> impl_;
};

}  // namespace serve

}  // namespace bench
