/*
** The preview server's pure request checks: the head (Host, Origin, header and
** body limits, framing), the JSON bodies of the POST routes decoded for the
** checks of page_api.h, and the rate bound. No sockets: each check takes values and
** gives an event or a Refusal, the HTTP status and its reason.
*/
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "bench/core/live_session.h"
#include "bench/core/page_api.h"
#include "bench/core/scenario.h"
#include "bench/serve/limits.h"

namespace bench::serve {

using bench::Refusal;

/* A POST body as an event for the panel, or its refusal. */
using Parsed = PageResult<PanelEvent>;

/* {"x": 25, "y": 22, "button": "left"|"right"} (button optional, left); x and y
   integers, checked by check_press. */
Parsed parse_press(std::string_view body);
/* {"id": 617, "value": "121.50"} or a number, checked by check_variable. */
Parsed parse_variable(std::string_view body);
/* {"on": true} */
Parsed parse_overlay(std::string_view body);

/* What the Host and Origin checks compare with: the address and port the server is
   bound to and, for a wildcard bind (0.0.0.0, ::), the addresses the machine has,
   in inet_ntop's form. */
struct Binding {
  std::string bind;
  int port = 0;
  std::shared_ptr<const std::vector<std::string>> local_addresses;
};

bool is_wildcard(std::string_view bind);

/* The Host header of a request: localhost or the bound address, with the port (bare
   only on port 80). A wildcard bind takes the machine's own addresses and loopback,
   as IP literals: never a name (DNS rebinding) nor an address the machine does not
   have (a page served from elsewhere). */
bool host_allowed(std::string_view host, const Binding& binding);
/* A request's Origin: absent (not a browser), or http:// and a host that host_allowed
   takes. */
bool origin_allowed(const std::optional<std::string_view>& origin, const Binding& binding);

/* The head of a request as the checks need it, gathered field by field. */
struct Head {
  size_t count = 0, bytes = 0;
  std::vector<std::string> host, origin, content_length;
  bool chunked = false;
  /* a field name with white space in it ("Transfer-Encoding : chunked"), or a value
     with a NUL the library's length and the C string disagree on */
  bool malformed = false;
};
/* One field as the library reports it: `value_size` is its length, which a NUL in
   the value makes longer than the C string. */
void add_field(Head& head, std::string_view key, const char* value, size_t value_size);

/* Why a head whose size, as the library counted it (`header_size`, request line
   included), exceeds what its request line (`line_bytes`, with its CRLF) and its
   fields as reported add up to with one space after each colon: the library cuts a
   field's value at a NUL byte and reports the cut length, so the bytes it dropped
   show only here (padding of a value with white space shows the same way, and is
   refused with it). nullopt when it adds up, or when the library gave no size. */
std::optional<Refusal> check_head_size(const Head& head, size_t line_bytes, size_t header_size);

/* The body limit of a route: kMaxScenarioBodyBytes for /api/scenario, else kMaxBodyBytes. */
size_t body_limit(std::string_view url);
/* Why a request with this head is not served, or nullopt. The rate bound is the
   caller's (it has state). */
std::optional<Refusal> check_head(const Head& head, std::string_view url, const Binding& binding);
/* "request body too large (at most N bytes)" */
Refusal too_large(size_t limit);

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

/* The name /api/scenario's ?name= gives a scenario in its messages: the file's own
   name (the part after the last slash or backslash), at most 128 bytes of no control
   character; kScenarioName for none or any other. */
std::string scenario_name(const char* asked);

}  // namespace bench::serve
