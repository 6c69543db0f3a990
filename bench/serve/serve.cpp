/*
** The preview server: request checks and parsing, the panel thread that owns the
** session and renders its frames, the HTTP routes and the `serve` command.
*/
#include "bench/serve/serve.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <thread>

#include "bench/base/error.h"
#include "bench/base/strings.h"
#include "bench/core/frame_json.h"
#include "bench/core/live_session.h"
#include "bench/core/page_state.h"
#include "bench/core/scenario.h"
#include "bench/core/scenario_runner.h"
#include "bench/core/session.h"
#include "bench/core/variables.h"
#include "bench/render/png.h"
#include "bench/render/renderer.h"
#include "bench/serve/server_state.h"
#include "bench/serve/web_files.h"

namespace bench::serve {

namespace {

using json = nlohmann::json;

Parsed refuse(int status, std::string reason) { return {std::nullopt, status, std::move(reason)}; }

/* A JSON object, or the reason it is not one. */
std::optional<json> parse_object(std::string_view body, Parsed& failure) {
  json j = json::parse(body.begin(), body.end(), nullptr, false);
  if (j.is_discarded()) {
    failure = refuse(400, "malformed JSON");
    return std::nullopt;
  }
  if (!j.is_object()) {
    failure = refuse(400, "expected a JSON object");
    return std::nullopt;
  }
  return j;
}

/* Unknown keys are refused, so that a misspelt field is not silently ignored. */
bool only_keys(const json& j, std::initializer_list<std::string_view> keys, Parsed& failure) {
  for (auto it = j.begin(); it != j.end(); ++it) {
    bool known = false;
    for (auto k : keys) known = known || it.key() == k;
    if (!known) {
      failure = refuse(400, "unknown field '" + it.key() + "'");
      return false;
    }
  }
  return true;
}

std::optional<int> integer_in(const json& j, const char* key, int low, int high, Parsed& failure) {
  if (!j.contains(key)) {
    failure = refuse(400, std::string("missing '") + key + "'");
    return std::nullopt;
  }
  const json& v = j[key];
  if (!v.is_number_integer()) {
    failure = refuse(400, std::string("'") + key + "' must be an integer");
    return std::nullopt;
  }
  int64_t n = v.get<int64_t>();
  if (v.is_number_unsigned() && v.get<uint64_t>() > uint64_t(INT64_MAX)) n = INT64_MAX;
  if (n < low || n > high) {
    failure = refuse(400, std::string("'") + key + "' out of the panel (" + std::to_string(low) + ".." +
                              std::to_string(high) + ")");
    return std::nullopt;
  }
  return static_cast<int>(n);
}

bool is_ip_literal(std::string_view h) {
  if (h.size() >= 2 && h.front() == '[' && h.back() == ']') {
    for (char c : h.substr(1, h.size() - 2))
      if (!(std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.')) return false;
    return h.size() > 2;
  }
  int dots = 0;
  for (char c : h) {
    if (c == '.')
      ++dots;
    else if (c < '0' || c > '9')
      return false;
  }
  return dots == 3;
}

/* The bound address as it stands in a Host header: IPv6 in brackets. */
std::string host_form(std::string_view bind) {
  if (bind.find(':') != std::string_view::npos) return "[" + std::string(bind) + "]";
  return std::string(bind);
}

bool wildcard(std::string_view bind) { return bind == "0.0.0.0" || bind == "::" || bind.empty(); }

}  // namespace

Parsed parse_press(std::string_view body) {
  Parsed failure;
  auto j = parse_object(body, failure);
  if (!j || !only_keys(*j, {"x", "y", "button"}, failure)) return failure;
  auto x = integer_in(*j, "x", 0, kPanelWidth - 1, failure);
  if (!x) return failure;
  auto y = integer_in(*j, "y", 0, kPanelHeight - 1, failure);
  if (!y) return failure;
  MouseButton button = MouseButton::left;
  if (j->contains("button")) {
    const json& b = (*j)["button"];
    if (b == "left")
      button = MouseButton::left;
    else if (b == "right")
      button = MouseButton::right;
    else
      return refuse(400, "'button' must be \"left\" or \"right\"");
  }
  return {Press{*x, *y, button}, 200, ""};
}

Parsed parse_variable(std::string_view body) {
  Parsed failure;
  auto j = parse_object(body, failure);
  if (!j || !only_keys(*j, {"id", "value"}, failure)) return failure;
  if (!j->contains("id") || !(*j)["id"].is_number_integer()) return refuse(400, "'id' must be an integer");
  const json& idj = (*j)["id"];
  if (!idj.is_number_unsigned() || idj.get<uint64_t>() > UINT32_MAX)
    return refuse(400, "unknown variable " + idj.dump());
  auto id = idj.get<uint32_t>();
  if (find_variable(id) == nullptr) return refuse(400, "unknown variable " + std::to_string(id));
  if (!j->contains("value")) return refuse(400, "missing 'value'");
  const json& v = (*j)["value"];
  std::string text;
  if (v.is_string()) {
    text = v.get<std::string>();
    if (text.size() > 64) return refuse(400, "value too long");
  } else if (v.is_number_integer()) {
    text = v.dump();
  } else if (v.is_number_float()) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", v.get<double>());
    text = buffer;
  } else {
    return refuse(400, "'value' must be a number or a string");
  }
  std::string error;
  auto value = parse_value(id, text, &error);
  if (!value) return refuse(400, "bad value: " + error);
  return {SetVariable{id, *value}, 200, ""};
}

Parsed parse_overlay(std::string_view body) {
  Parsed failure;
  auto j = parse_object(body, failure);
  if (!j || !only_keys(*j, {"on"}, failure)) return failure;
  if (!j->contains("on") || !(*j)["on"].is_boolean()) return refuse(400, "'on' must be true or false");
  return {SetOverlay{(*j)["on"].get<bool>()}, 200, ""};
}

bool host_allowed(std::string_view host, std::string_view bind, int port) {
  std::string_view name = host;
  std::string_view port_text;
  size_t colon = host.rfind(':');
  if (colon != std::string_view::npos && host.find(']', colon) == std::string_view::npos &&
      (host.front() == '[' || host.find(':') == colon)) {
    name = host.substr(0, colon);
    port_text = host.substr(colon + 1);
    if (port_text.empty()) return false;
  }
  if (name.empty()) return false;
  if (port_text.empty()) {
    if (port != 80) return false;
  } else if (port_text != std::to_string(port)) {
    return false;
  }
  if (equal_nocase(name, "localhost")) return true;
  if (wildcard(bind)) return is_ip_literal(name);
  return equal_nocase(name, host_form(bind));
}

bool origin_allowed(const std::optional<std::string_view>& origin, std::string_view bind, int port) {
  if (!origin) return true;
  constexpr std::string_view scheme = "http://";
  if (origin->substr(0, scheme.size()) != scheme) return false;
  std::string_view rest = origin->substr(scheme.size());
  if (rest.find('/') != std::string_view::npos) return false;
  return host_allowed(rest, bind, port);
}

bool RateLimit::allow(Clock::time_point now) {
  if (last_) {
    double seconds = std::chrono::duration<double>(now - *last_).count();
    if (seconds > 0) tokens_ = std::min(rate_, tokens_ + seconds * rate_);
  }
  last_ = now;
  if (tokens_ < 1.0) return false;
  tokens_ -= 1.0;
  return true;
}

std::vector<uint8_t> click_wav() {
  constexpr uint32_t rate = 22050;
  constexpr uint32_t samples = rate * 25 / 1000;
  std::vector<uint8_t> out;
  auto u16 = [&](uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto u32 = [&](uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  auto tag = [&](const char* t) { out.insert(out.end(), t, t + 4); };
  tag("RIFF");
  u32(36 + samples * 2);
  tag("WAVE");
  tag("fmt ");
  u32(16);
  u16(1); /* PCM */
  u16(1);
  u32(rate);
  u32(rate * 2);
  u16(2);
  u16(16);
  tag("data");
  u32(samples * 2);
  /* a sharp attack, a 1.8 kHz ring and a little fixed noise, decaying fast */
  uint32_t noise = 12345;
  for (uint32_t i = 0; i < samples; ++i) {
    noise = noise * 1103515245u + 12345u;
    double t = static_cast<double>(i) / rate;
    double envelope = std::exp(-t * 280.0);
    double ring = std::sin(2.0 * 3.14159265358979 * 1800.0 * t);
    double hiss = (static_cast<double>((noise >> 16) & 0x7FFF) / 16384.0 - 1.0) * (i < 60 ? 1.0 : 0.15);
    auto s = static_cast<int16_t>(std::lround(envelope * (0.6 * ring + 0.4 * hiss) * 26000.0));
    u16(static_cast<uint16_t>(s));
  }
  return out;
}

/* ---- the server ----
   libmicrohttpd, one polling thread on epoll: a connection costs a socket and a
   bounded memory pool, never a thread, so slow or idle clients cannot starve the
   page. What the library does not bound, we do: header count and size, bodies in
   any framing, a deadline for each request head, the event streams. */

namespace {

constexpr size_t kMaxHeaders = 64;
constexpr size_t kMaxHeaderBytes = 16 * 1024;
/* per connection: the read buffer and the parsed head live in it; a head past it is
   answered 431 by the library itself */
constexpr size_t kConnectionMemory = 32 * 1024;
constexpr unsigned kConnectionLimit = 1000;
/* a request head must arrive within this of the connection or the last answer, so
   an idle or slow connection is closed after a few seconds */
constexpr auto kHeadDeadline = std::chrono::seconds(4);
/* a request, body and answer, once its head is in */
constexpr auto kRequestDeadline = std::chrono::seconds(10);
/* the library's own inactivity timeout, for a peer that stops reading */
constexpr unsigned kInactivitySeconds = 10;
constexpr auto kStreamKeepAlive = std::chrono::seconds(5);

}  // namespace

size_t body_limit(std::string_view url) {
  return url == "/api/scenario" ? kMaxScenarioBodyBytes : kMaxBodyBytes;
}

std::optional<std::string> scenario_refusal(const std::vector<ScenarioCommand>& commands,
                                            const std::string& file) {
  if (auto why = scenario_without_commands(commands, file)) return why;
  return scenario_names_a_file(commands, file);
}

namespace {

bool is_web_file(std::string_view url) {
  for (const WebFile& file : web_files())
    if (url == file.route) return true;
  return false;
}

MHD_Result send(MHD_Connection* connection, int status, std::string_view body, const char* type,
                std::initializer_list<std::pair<const char*, const char*>> headers = {}) {
  MHD_Response* r =
      MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
  if (r == nullptr) return MHD_NO;
  MHD_add_response_header(r, "Content-Type", type);
  for (const auto& [name, value] : headers) MHD_add_response_header(r, name, value);
  MHD_Result result = MHD_queue_response(connection, static_cast<unsigned>(status), r);
  MHD_destroy_response(r);
  return result;
}

MHD_Result send_text(MHD_Connection* connection, int status, std::string_view reason) {
  return send(connection, status, reason, "text/plain; charset=utf-8", {{"Cache-Control", "no-store"}});
}

/* The head as the checks need it: counted, with every Host, Origin and Content-Length. */
struct Head {
  size_t count = 0, bytes = 0;
  std::vector<std::string> host, origin, content_length;
  bool chunked = false;
};

MHD_Result collect_header(void* cls, MHD_ValueKind, const char* key, size_t key_size, const char* value,
                          size_t value_size) {
  auto& h = *static_cast<Head*>(cls);
  ++h.count;
  h.bytes += key_size + value_size + 4;
  std::string_view k(key, key_size);
  std::string v = value != nullptr ? std::string(value, value_size) : std::string();
  if (equal_nocase(k, "Host")) h.host.push_back(v);
  if (equal_nocase(k, "Origin")) h.origin.push_back(v);
  if (equal_nocase(k, "Content-Length")) h.content_length.push_back(v);
  if (equal_nocase(k, "Transfer-Encoding")) h.chunked = true;
  return MHD_YES;
}

std::string too_large(size_t limit) {
  return "request body too large (at most " + std::to_string(limit) + " bytes)";
}

const std::set<std::string, std::less<>> kGetRoutes = {
    "/", "/frame.png", "/state.json", "/events", "/sound/click2.wav", "/api/journal", "/favicon.ico"};
const std::set<std::string, std::less<>> kPostRoutes = {"/api/press",   "/api/release", "/api/variable",
                                                        "/api/overlay", "/api/reset",   "/api/pause",
                                                        "/api/resume",  "/api/step",    "/api/scenario"};

}  // namespace

struct PreviewServer::Impl::Stream {
  Impl* server;
  MHD_Connection* connection;
  bool changes;                                /* events after the first carry only what changed */
  std::shared_ptr<const PageState> sent_state; /* the state the page has, null before the first */
  std::string pending;
  size_t sent = 0;
  Clock::time_point last_write = Clock::now();
};

MHD_Result PreviewServer::Impl::refuse_head(MHD_Connection* connection, const std::string& method,
                                            const std::string& url) {
  Head h;
  MHD_get_connection_values_n(connection, MHD_HEADER_KIND, collect_header, &h);
  if (h.count > kMaxHeaders || h.bytes > kMaxHeaderBytes)
    return send_text(connection, 431, "request header too large (at most 64 fields, 16 KiB)");
  if (h.host.size() != 1) return send_text(connection, 400, "a request names exactly one Host");
  if (h.host[0].find('\0') != std::string::npos || !host_allowed(h.host[0], options.bind, port))
    return send_text(connection, 403,
                     "host not allowed: the preview answers to localhost and its own address only");
  /* an empty Origin is a foreign one: only a missing header means "not a browser" */
  if (h.origin.size() > 1) return send_text(connection, 400, "more than one Origin");
  std::optional<std::string_view> origin;
  if (!h.origin.empty()) origin = h.origin[0];
  if (!origin_allowed(origin, options.bind, port)) return send_text(connection, 403, "origin not allowed");
  if (h.content_length.size() > 1) {
    for (const std::string& v : h.content_length)
      if (v != h.content_length[0]) return send_text(connection, 400, "conflicting Content-Length headers");
  }
  const size_t limit = body_limit(url);
  if (!h.content_length.empty()) {
    const std::string& v = h.content_length[0];
    uint64_t n = 0;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    if (ec == std::errc::result_out_of_range ||
        (ec == std::errc() && end == v.data() + v.size() && n > limit))
      return send_text(connection, 413, too_large(limit));
  }
  /* The library takes an answer only before a body or after its end, so a chunked
     body could not be stopped at the limit: it is refused with the head, unread. */
  if (h.chunked)
    return send_text(connection, 413,
                     "request body too large: a body comes with a Content-Length of at most " +
                         std::to_string(limit) + " bytes");
  if (method == "POST") {
    std::lock_guard lock(rate_mutex);
    if (!rate.allow(RateLimit::Clock::now())) return send_text(connection, 429, "too many requests");
  }
  return MHD_NO; /* nothing to refuse */
}

MHD_Result PreviewServer::Impl::answer(MHD_Connection* connection, const char* url, const char* method_text,
                                       const char* upload, size_t* upload_size, void** request_slot) {
  std::string method = method_text;
  auto* request = static_cast<Request*>(*request_slot);
  if (request == nullptr) {
    /* the head is in: the first call, before any of the body */
    set_deadline(connection, Clock::now() + kRequestDeadline);
    request = new Request;
    *request_slot = request;
    request->limit = body_limit(url);
    if (method != "GET" && method != "HEAD" && method != "POST") {
      request->answered = true;
      return send_text(connection, 405, "method not allowed");
    }
    if (refuse_head(connection, method, url) == MHD_YES) {
      request->answered = true;
      return MHD_YES;
    }
    if (method != "POST") return route_get(connection, url, *request);
    return MHD_YES;
  }
  if (request->asked) return route_get(connection, url, *request); /* resumed with its answer */
  if (*upload_size != 0) {
    /* A declared length past the limit and every chunked body were refused with the
       head; a client that sends more than it declared is still cut at the limit. */
    if (!request->too_large && request->body.size() + *upload_size <= request->limit)
      request->body.append(upload, *upload_size);
    else
      request->too_large = true;
    *upload_size = 0;
    return MHD_YES;
  }
  if (request->answered) return MHD_YES;
  request->answered = true;
  if (request->too_large) {
    std::string().swap(request->body);
    return send_text(connection, 413, too_large(request->limit));
  }
  return route_post(connection, url, request->body);
}

MHD_Result PreviewServer::Impl::send_frame(MHD_Connection* connection) {
  std::shared_ptr<const PageState> now;
  std::shared_ptr<Renderer> r;
  {
    std::lock_guard lock(publish_mutex);
    now = page;
    r = renderer;
  }
  if (!now || !r || now->elements.empty())
    return send_text(connection, 503, now && !now->error.empty() ? now->error : "no frame yet");
  /* one picture per display list: the page's next fetch of the same frame is a copy */
  if (!pictured || pictured->session != now->session || pictured->picture != now->picture) {
    try {
      Frame frame;
      frame.gauge = now->gauge;
      frame.elements = now->elements;
      RenderOptions o;
      o.overlay = now->overlay;
      if (now->overlay && now->areas) o.boxes = overlay_boxes(frame, *now->areas);
      Rgba8Image image = r->render(frame, o);
      auto bytes = encode_png(image);
      png.assign(bytes.begin(), bytes.end());
      pictured = now;
    } catch (const std::exception& e) {
      return send_text(connection, 500, std::string("the frame cannot be drawn: ") + e.what());
    }
  }
  return send(connection, 200, png, "image/png",
              {{"Cache-Control", "no-store"},
               {"X-Morvaltine-Session", now->session.c_str()},
               {"X-Morvaltine-Frame", std::to_string(now->picture).c_str()}});
}

MHD_Result PreviewServer::Impl::route_get(MHD_Connection* connection, const std::string& url,
                                          Request& request) {
  request.answered = true;
  /* the page and its script, style sheet and icon, from web/ as built in; browsers
     ask for /favicon.ico on their own */
  for (const WebFile& file : web_files()) {
    if (url != file.route && !(url == "/favicon.ico" && file.route == "/favicon.svg")) continue;
    MHD_Response* r = MHD_create_response_from_buffer(file.bytes.size(), const_cast<char*>(file.bytes.data()),
                                                      MHD_RESPMEM_PERSISTENT);
    if (r == nullptr) return MHD_NO;
    MHD_add_response_header(r, "Content-Type", std::string(file.type).c_str());
    MHD_add_response_header(r, "Cache-Control", "no-store");
    MHD_add_response_header(r, "X-Frame-Options", "DENY");
    MHD_add_response_header(r, "X-Content-Type-Options", "nosniff");
    MHD_add_response_header(r, "Content-Security-Policy",
                            "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self'; "
                            "media-src 'self'; connect-src 'self'; frame-ancestors 'none'");
    MHD_Result result = MHD_queue_response(connection, 200, r);
    MHD_destroy_response(r);
    return result;
  }
  if (url == "/frame.png") return send_frame(connection);
  if (url == "/state.json") {
    auto now = latest();
    if (!now) return send_text(connection, 503, "no state yet");
    return send(connection, 200, full_json(*now), "application/json", {{"Cache-Control", "no-store"}});
  }
  if (url == "/api/journal") {
    if (!request.asked) {
      std::lock_guard lock(asks_mutex);
      if (asks_closing) return send_text(connection, 503, "the server is stopping");
      request.asked = true;
      request.answered = false;
      /* suspended under the lock, so the panel thread resumes it only after this */
      MHD_suspend_connection(connection);
      asks.emplace_back(connection, &request);
      {
        std::lock_guard queued(queue_mutex);
        ask_pending = true;
      }
      queue_cv.notify_all();
      return MHD_YES;
    }
    std::optional<std::string> text;
    {
      std::lock_guard lock(asks_mutex);
      text.swap(request.journal);
    }
    if (!text) return send_text(connection, 503, "no session: the module is not loaded");
    return send(connection, 200, *text, "text/plain; charset=utf-8",
                {{"Cache-Control", "no-store"},
                 {"Content-Disposition", "attachment; filename=\"morvaltine-session.scn\""}});
  }
  if (url == "/sound/click2.wav") return send(connection, 200, wav, "audio/wav");
  if (url == "/events") return stream(connection);
  if (kPostRoutes.count(url)) return send_text(connection, 405, "method not allowed: POST");
  return send_text(connection, 404, "not found");
}

MHD_Result PreviewServer::Impl::route_post(MHD_Connection* connection, const std::string& url,
                                           const std::string& body) {
  std::optional<PanelCommand> command;
  if (url == "/api/press" || url == "/api/variable" || url == "/api/overlay" || url == "/api/release") {
    Parsed parsed = url == "/api/press"      ? parse_press(body)
                    : url == "/api/variable" ? parse_variable(body)
                    : url == "/api/overlay"  ? parse_overlay(body)
                                             : Parsed{Release{}, 200, ""};
    if (!parsed.event) return send_text(connection, parsed.status, parsed.reason);
    command = std::move(*parsed.event);
  } else if (url == "/api/reset") {
    command = Control::reset;
  } else if (url == "/api/pause") {
    command = Control::pause;
  } else if (url == "/api/resume") {
    command = Control::resume;
  } else if (url == "/api/step") {
    command = Control::step;
  } else if (url == "/api/scenario") {
    std::vector<ScenarioCommand> commands;
    try {
      commands = parse_scenario(body, kScenarioName);
    } catch (const BenchError& e) {
      return send_text(connection, 400, e.what());
    }
    if (auto why = scenario_refusal(commands, kScenarioName)) return send_text(connection, 400, *why);
    command = LoadScenario{std::move(commands)};
  } else if (kGetRoutes.count(url) || is_web_file(url)) {
    return send_text(connection, 405, "method not allowed: GET");
  } else {
    return send_text(connection, 404, "not found");
  }
  std::string refused = queue_command(std::move(*command));
  if (refused.empty()) return send_text(connection, 202, "queued");
  return send_text(connection, refused.rfind("not paused", 0) == 0 ? 409 : 503, refused);
}

ssize_t PreviewServer::Impl::read_stream(Stream& s, char* buffer, size_t max) {
  while (s.sent == s.pending.size()) {
    s.pending.clear();
    s.sent = 0;
    std::shared_ptr<const PageState> now;
    {
      std::lock_guard lock(publish_mutex);
      if (stopping) return MHD_CONTENT_READER_END_OF_STREAM;
      now = page;
    }
    if (now && now != s.sent_state) {
      /* a stream's first event, and the first of a new session, carry everything */
      bool full = !s.changes || !s.sent_state || s.sent_state->session != now->session;
      s.pending = "id: " + now->session + "-" + std::to_string(now->picture) +
                  "\ndata: " + (full ? full_json(*now) : delta_json(*s.sent_state, *now)) + "\n\n";
      s.sent_state = std::move(now);
    } else if (Clock::now() - s.last_write >= kStreamKeepAlive) {
      s.pending = ": still here\n\n";
    } else {
      /* nothing new: wait, suspended, for the next frame or the keep-alive sweep; a
         state published since the look above has not woken the waiting yet */
      std::lock_guard wait(waiting_mutex);
      if (streams_closing) return MHD_CONTENT_READER_END_OF_STREAM;
      {
        std::lock_guard lock(publish_mutex);
        if (page != s.sent_state) continue;
      }
      MHD_suspend_connection(s.connection);
      waiting.push_back(s.connection);
      return 0;
    }
  }
  size_t n = std::min(max, s.pending.size() - s.sent);
  std::memcpy(buffer, s.pending.data() + s.sent, n);
  s.sent += n;
  s.last_write = Clock::now();
  return static_cast<ssize_t>(n);
}

MHD_Result PreviewServer::Impl::stream(MHD_Connection* connection) {
  if (++streams > kMaxEventStreams) {
    --streams;
    return send_text(connection, 503, "too many event streams");
  }
  /* ?whole=1: every event the whole state, for a script that wants no folding */
  const char* whole = MHD_lookup_connection_value(connection, MHD_GET_ARGUMENT_KIND, "whole");
  auto* s = new Stream{this, connection, !(whole != nullptr && std::string_view(whole) == "1")};
  MHD_Response* r = MHD_create_response_from_callback(
      MHD_SIZE_UNKNOWN, 4096,
      [](void* cls, uint64_t, char* buffer, size_t max) -> ssize_t {
        auto* st = static_cast<Stream*>(cls);
        return st->server->read_stream(*st, buffer, max);
      },
      s,
      [](void* cls) {
        auto* st = static_cast<Stream*>(cls);
        --st->server->streams;
        delete st;
      });
  if (r == nullptr) {
    --streams;
    delete s;
    return MHD_NO;
  }
  MHD_add_response_header(r, "Content-Type", "text/event-stream");
  MHD_add_response_header(r, "Cache-Control", "no-store");
  /* a stream lives as long as the page; the library's inactivity timeout still
     closes one whose reader stopped reading */
  set_deadline(connection, Clock::time_point::max());
  MHD_Result result = MHD_queue_response(connection, 200, r);
  MHD_destroy_response(r);
  return result;
}

bool PreviewServer::Impl::start(std::string& why) {
  const bool v6 = options.bind.find(':') != std::string::npos;
  auto on_connection = [](void* cls, MHD_Connection* connection, void** socket_context,
                          MHD_ConnectionNotificationCode code) {
    auto* self = static_cast<Impl*>(cls);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
      const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
      auto* c = new Connection{info != nullptr ? info->connect_fd : -1, Clock::now() + kHeadDeadline};
      std::lock_guard lock(self->connections_mutex);
      self->connections.insert(c);
      *socket_context = c;
    } else if (code == MHD_CONNECTION_NOTIFY_CLOSED && *socket_context != nullptr) {
      auto* c = static_cast<Connection*>(*socket_context);
      {
        std::lock_guard lock(self->connections_mutex);
        self->connections.erase(c);
      }
      delete c;
      *socket_context = nullptr;
    }
  };
  auto on_completed = [](void* cls, MHD_Connection* connection, void** request_slot,
                         MHD_RequestTerminationCode) {
    auto* self = static_cast<Impl*>(cls);
    delete static_cast<Request*>(*request_slot);
    *request_slot = nullptr;
    self->set_deadline(connection, Clock::now() + kHeadDeadline); /* for the next request, kept alive */
  };
  auto on_request = [](void* cls, MHD_Connection* connection, const char* url, const char* method,
                       const char*, const char* upload, size_t* upload_size, void** request_slot) {
    return static_cast<Impl*>(cls)->answer(connection, url, method, upload, upload_size, request_slot);
  };
  using ConnectionCallback = void (*)(void*, MHD_Connection*, void**, MHD_ConnectionNotificationCode);
  using CompletedCallback = void (*)(void*, MHD_Connection*, void**, MHD_RequestTerminationCode);
  daemon = MHD_start_daemon(
      MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME | (v6 ? MHD_USE_IPv6 : 0), 0,
      nullptr, nullptr, static_cast<MHD_AccessHandlerCallback>(on_request), this, MHD_OPTION_LISTEN_SOCKET,
      listen_fd, MHD_OPTION_CONNECTION_LIMIT, kConnectionLimit, MHD_OPTION_CONNECTION_MEMORY_LIMIT,
      kConnectionMemory, MHD_OPTION_CONNECTION_TIMEOUT, kInactivitySeconds, MHD_OPTION_NOTIFY_CONNECTION,
      static_cast<ConnectionCallback>(on_connection), this, MHD_OPTION_NOTIFY_COMPLETED,
      static_cast<CompletedCallback>(on_completed), this, MHD_OPTION_STRICT_FOR_CLIENT, 1, MHD_OPTION_END);
  if (daemon == nullptr) {
    why = "the HTTP library did not start";
    return false;
  }
  listen_fd = -1; /* the daemon owns it now */
  return true;
}

PreviewServer::PreviewServer(const ServeOptions& options) : impl_(std::make_unique<Impl>(options)) {
  impl_->start_panel();
}

PreviewServer::~PreviewServer() {
  impl_->request_stop();
  if (impl_->daemon != nullptr) {
    impl_->wake_streams(true);
    impl_->answer_asks(nullptr, true);
    MHD_stop_daemon(impl_->daemon);
  }
  if (impl_->panel.joinable()) impl_->panel.join();
}

bool PreviewServer::bind(int port) {
  if (impl_->listen_fd >= 0 || port < 0 || port > 65535) return false;
  const std::string& address = impl_->options.bind;
  sockaddr_storage storage{};
  socklen_t length = 0;
  int family = AF_INET;
  if (address.find(':') != std::string::npos) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&storage);
    if (inet_pton(AF_INET6, address.c_str(), &a->sin6_addr) != 1) return false;
    a->sin6_family = AF_INET6;
    a->sin6_port = htons(static_cast<uint16_t>(port));
    family = AF_INET6;
    length = sizeof *a;
  } else {
    auto* a = reinterpret_cast<sockaddr_in*>(&storage);
    std::string v4 = address == "localhost" ? "127.0.0.1" : address;
    if (inet_pton(AF_INET, v4.c_str(), &a->sin_addr) != 1) return false;
    a->sin_family = AF_INET;
    a->sin_port = htons(static_cast<uint16_t>(port));
    length = sizeof *a;
  }
  int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  /* a restart needs SO_REUSEADDR; never SO_REUSEPORT, which would let a second
     bench share the port silently */
  int yes = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  if (family == AF_INET6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &yes, sizeof yes);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0 || listen(fd, SOMAXCONN) != 0) {
    close(fd);
    return false;
  }
  sockaddr_storage bound{};
  socklen_t bound_length = sizeof bound;
  getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &bound_length);
  impl_->port = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                         : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  impl_->listen_fd = fd;
  return true;
}

int PreviewServer::bind_to_any_port() { return bind(0) ? impl_->port : -1; }

int PreviewServer::port() const { return impl_->port; }

bool PreviewServer::listen_after_bind() {
  Impl& s = *impl_;
  std::string why;
  if (s.listen_fd < 0 || !s.start(why)) return false;
  std::unique_lock lock(s.stop_mutex);
  for (int tick = 0; !s.stop_requested; ++tick) {
    s.stop_cv.wait_for(lock, std::chrono::milliseconds(250));
    lock.unlock();
    s.sweep(Clock::now());
    if (tick % 4 == 3) s.wake_streams(); /* each stream sees whether its keep-alive is due */
    lock.lock();
  }
  lock.unlock();
  s.wake_streams(true);
  s.answer_asks(nullptr, true);
  MHD_stop_daemon(s.daemon);
  s.daemon = nullptr;
  return true;
}

void PreviewServer::stop() { impl_->request_stop(); }

}  // namespace bench::serve

namespace bench {

namespace {

/* The write end of the pipe that tells the waiting thread a signal came. */
std::atomic<int> stop_pipe_fd{-1};

void on_stop_signal(int) {
  int fd = stop_pipe_fd.load();
  char c = 's';
  if (fd >= 0) (void)!write(fd, &c, 1);
}

}  // namespace

int serve_command(const ServeOptions& options, std::ostream& out, std::ostream& err) {
  /* Ctrl-C reaches whichever thread the kernel picks (libraries start threads of
     their own), so the handler only writes to a pipe and one thread acts on it. A
     shell starts background commands with SIGINT ignored; the handler undoes that. */
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) {
    err << "morvaltine-bench: cannot make a pipe\n";
    return 2;
  }
  stop_pipe_fd = pipe_fds[1];
  struct sigaction action {
  }, old_int{}, old_term{};
  action.sa_handler = on_stop_signal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &old_int);
  sigaction(SIGTERM, &action, &old_term);
  struct Restore {
    int* fds;
    struct sigaction *old_int, *old_term;
    ~Restore() {
      sigaction(SIGINT, old_int, nullptr);
      sigaction(SIGTERM, old_term, nullptr);
      stop_pipe_fd = -1;
      close(fds[0]);
      close(fds[1]);
    }
  } restore{pipe_fds, &old_int, &old_term};

  serve::PreviewServer server(options);
  if (!server.bind(options.port)) {
    err << "morvaltine-bench: cannot listen on " << options.bind << ":" << options.port << "\n";
    return 2;
  }
  std::string shown = options.bind == "0.0.0.0" || options.bind == "::" ? "127.0.0.1" : options.bind;
  if (shown.find(':') != std::string::npos) shown = "[" + shown + "]";
  out << "Morvaltine preview: http://" << shown << ":" << server.port() << "/" << std::endl;

  std::thread waiter([&] {
    char c = 0;
    while (read(pipe_fds[0], &c, 1) < 0 && errno == EINTR) {
    }
    server.stop();
  });
  server.listen_after_bind();
  on_stop_signal(0); /* wakes the waiter when the server ended by itself */
  waiter.join();
  out << "Morvaltine preview stopped" << std::endl;
  return 0;
}

}  // namespace bench
