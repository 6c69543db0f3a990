/*
** `morvaltine-bench serve`: the live preview in the browser. One panel thread owns
** the session and makes every call into the module; HTTP handlers only queue events
** for it and read the frames it finished. Request checks and parsing are pure.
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

#include "bench/core/live_session.h"
#include "bench/core/mouse.h"
#include "bench/core/scenario.h"

namespace bench {

struct ServeOptions {
  std::string module;
  std::string bind = "127.0.0.1";
  int port = 8018;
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
