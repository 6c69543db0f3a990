/*
** `morvaltine-bench serve`: the live preview in the browser. One panel thread owns
** the session and makes every call into the module; HTTP handlers only queue events
** for it and read the page states it took after its frames. Request checks and
** parsing are pure.
**
** Routes. Every request: one Host that host_allowed takes, an Origin that
** origin_allowed takes, at most 64 header fields and 16 KiB of head. POSTs: at most
** kMaxPostsPerSecond, a body with a Content-Length of at most kMaxBodyBytes
** (kMaxScenarioBodyBytes on /api/scenario), never chunked. A POST taken answers
** 202 "queued" and is applied before the next frame, in order; a refusal is 4xx
** (or 503 while stopping) with the reason as text/plain.
**
**   GET  /                 the page
**   GET  /state.json       the whole state, as the first event of a stream
**   GET  /frame.png        the picture of the latest state; X-Morvaltine-Session
**                          and X-Morvaltine-Frame name it
**   GET  /events         server-sent events, `id: SESSION-FRAME`; the first event,
**                          and the first of a new session, the whole state; each
**                          later one only what changed (?whole=1: every event the
**                          whole state)
**   GET  /api/journal      the journal, text/plain, Content-Disposition attachment
**                          filename "morvaltine-session.scn"
**   GET  /sound/click2.wav the click
**   POST /api/press        {"x": 25, "y": 22, "button": "left"|"right"}
**   POST /api/release      (any body)
**   POST /api/variable     {"id": 617, "value": "121.50"} or a number
**   POST /api/overlay      {"on": true}
**   POST /api/reset        the gauge killed and unloaded, the module loaded again:
**                          defaults, an empty journal and log, a new session id;
**                          a pause stays, a running scenario stops
**   POST /api/pause        no free frames; presses and changes still apply
**   POST /api/resume
**   POST /api/step         one frame, or one scenario step, of a paused panel;
**                          409 "not paused: ..." otherwise
**   POST /api/scenario     scenario text, parsed as `run` parses a file named
**                          "scenario": 400 "scenario:LINE: ..." for a malformed
**                          line, for png and expect png (no file a request names
**                          is written or read) and for no command at all. It runs
**                          on the session as it is, in place of the free frames:
**                          each frame, the commands up to and including the next
**                          frame or click. A failed expectation is reported and
**                          the run goes on; an error stops it.
**
** The whole state: session, frame (the picture's number, new when the display list
** changes), frames (run), paused, held, overlay, display (on|off), full: true,
** repeat {fps, delay_frames, period_frames}, journal {bytes, limit_bytes, full,
** lost_frames, lost_changes}, module {file, loads, error?}, variables [{id, name,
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

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "bench/core/gauge_source.h"
#include "bench/core/live_session.h"
#include "bench/core/mouse.h"
#include "bench/core/scenario.h"

namespace bench {

struct ServeOptions {
  std::string module;
  std::string bind = "127.0.0.1";
  int port = 8018;
  SessionOpener open; /* how the module is opened; empty: in this process */
  bool watch = false; /* load the module again when its file changes, the session replayed onto it */
};

/* Serves until SIGINT or SIGTERM. 0 on a clean stop, 2 when the module cannot be
   loaded or the address not bound. */
int serve_command(const ServeOptions& options, std::ostream& out, std::ostream& err);

namespace serve {

using bench::kFramesPerSecond;
using bench::kHoldLimitFrames;
using bench::kRepeatDelayFrames;
using bench::kRepeatPeriodFrames;
constexpr size_t kMaxBodyBytes = 4096;
/* a scenario is text: 64 KiB is some 3,000 lines */
constexpr size_t kMaxScenarioBodyBytes = 64 * 1024;
/* the file name a scenario sent to the server has in its messages ("scenario:3: ...") */
constexpr const char* kScenarioName = "scenario";
constexpr int kMaxPostsPerSecond = 200;
constexpr int kMaxEventStreams = 8;

using bench::HoldRepeat;
using bench::PanelEvent;
using bench::Press;
using bench::Release;
using bench::SetOverlay;
using bench::SetVariable;

/* An event, or the HTTP status and reason of its refusal. */
struct Parsed {
  std::optional<PanelEvent> event;
  int status = 200;
  std::string reason;
};

/* {"x": 25, "y": 22, "button": "left"|"right"} (button optional, left); x and y
   integers inside the 418 x 366 panel. */
Parsed parse_press(std::string_view body);
/* {"id": 617, "value": "121.50"} or a number; the value as parse_value reads it.
   The id must be one of the catalogue's. */
Parsed parse_variable(std::string_view body);
/* {"on": true} */
Parsed parse_overlay(std::string_view body);

/* The Host header of a request to a server bound to `bind`:`port`: localhost or the
   bound address, with the port (bare only on port 80). A wildcard bind (0.0.0.0, ::)
   takes any IP literal, never a name, which is what DNS rebinding needs. */
bool host_allowed(std::string_view host, std::string_view bind, int port);
/* A state-changing request's Origin: absent (not a browser), or http:// and a host
   that host_allowed takes. */
bool origin_allowed(const std::optional<std::string_view>& origin, std::string_view bind, int port);

/* A token bucket: `per_second` requests a second, bursts up to the same number. */
class RateLimit {
 public:
  using Clock = std::chrono::steady_clock;
  explicit RateLimit(int per_second) : rate_(per_second), tokens_(per_second) {}
  bool allow(Clock::time_point now);

 private:
  double rate_;
  double tokens_;
  std::optional<Clock::time_point> last_;
};

/* The body limit of a route: kMaxScenarioBodyBytes for /api/scenario, else kMaxBodyBytes. */
size_t body_limit(std::string_view url);
/* Why the server does not run a parsed scenario (none, or a command that names a
   file), or nullopt. */
std::optional<std::string> scenario_refusal(const std::vector<ScenarioCommand>& commands,
                                            const std::string& file);

/* The bench's own click: a short mono 16-bit WAV, the same bytes every time. */
std::vector<uint8_t> click_wav();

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
  /* blocks until stop() */
  bool listen_after_bind();
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace serve

}  // namespace bench
