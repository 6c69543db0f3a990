/*
** `morvaltine-bench serve`, the live preview in the browser: the server's public face.
** One panel thread (panel_thread.cpp) owns the session and makes every call into
** the module; HTTP handlers only queue commands for it and read the page states it
** took after its frames. The routes are the table in routes.cpp, the only list of
** them; every limit is in limits.h with its reason; the pure request checks are
** request_checks.h; connections and their deadlines connections.h; the event
** streams event_stream.h.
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
** A changes event (of /events): session, frame, frames, paused, held, overlay, variables [{id,
** value, text?, raw?}] (those changed) and log (entries newer than the last event's)
** always, the two arrays possibly empty; texts [{name, text, hidden}] (those
** changed), display, journal, module, scenario (results newer than the last
** event's) and error only
** where they changed. Frames run are news only while paused. A page that meets a
** new session id drops its frame number, log position and results: that event
** carries the whole state.
*/
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "bench/core/gauge_source.h"

namespace bench {

struct ServeOptions {
  std::string module;
  std::string bind = "127.0.0.1";
  int port = 8018;
  SessionOpener open; /* how the module is opened; empty: in this process */
  bool watch = false; /* load the module again when its file changes, the session replayed onto it */
  /* one line for each load of the module and each failure (a crash, a file that
     does not load), from the panel thread; none when empty */
  std::function<void(const std::string&)> on_module;
};

namespace serve {

/* The preview server. The constructor loads the module on the panel thread (throws
   BenchError when that fails) and starts the frames. */
class PreviewServer {
 public:
  explicit PreviewServer(const ServeOptions& options);
  ~PreviewServer(); /* stops and joins */
  PreviewServer(const PreviewServer&) = delete;
  PreviewServer& operator=(const PreviewServer&) = delete;

  /* false when the address cannot be bound */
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

  /* the server's state, shared by its files (server_state.h) */
  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace serve

}  // namespace bench
