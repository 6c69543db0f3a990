/*
** The preview server: request checks and parsing, the panel thread that owns the
** session and renders its frames, the HTTP routes and the `serve` command.
*/
#include "bench/serve/serve.h"

#include <httplib.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "bench/core/error.h"
#include "bench/core/frame_json.h"
#include "bench/core/live_session.h"
#include "bench/core/session.h"
#include "bench/core/variables.h"
#include "bench/render/png.h"
#include "bench/render/renderer.h"
#include "bench/serve/preview_page.h"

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

bool equal_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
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

/* ---- the server ---- */

struct PreviewServer::Impl {
  ServeOptions options;
  httplib::Server http;
  int port = -1;

  std::mutex queue_mutex;
  std::condition_variable queue_cv;
  std::vector<PanelEvent> queue;
  bool stopping = false; /* guarded by queue_mutex and publish_mutex both */

  std::mutex publish_mutex;
  std::condition_variable publish_cv;
  uint64_t version = 0;
  std::string png;
  std::string state;

  std::mutex rate_mutex;
  RateLimit rate{kMaxPostsPerSecond};
  std::atomic<int> streams{0};
  std::string wav;
  std::thread panel;

  explicit Impl(const ServeOptions& o) : options(o) {
    auto bytes = click_wav();
    wav.assign(bytes.begin(), bytes.end());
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
    publish_cv.notify_all();
    http.stop();
  }

  bool queue_event(PanelEvent event) {
    std::lock_guard lock(queue_mutex);
    if (stopping || queue.size() >= 1024) return false;
    queue.push_back(std::move(event));
    return true;
  }

  void panel_main(std::promise<void>& ready);
  void routes();
};

namespace {

/* The picture of a live session, and whether it changed since the last one. */
struct Pictures {
  explicit Pictures(Renderer& r) : renderer(r) {}
  Renderer& renderer;
  Rgba8Image image, last_image;
  uint64_t number = 0;

  bool render(const LiveSession& live) {
    RenderOptions options;
    options.overlay = live.overlay();
    if (live.overlay()) options.boxes = overlay_boxes(live.frame(), live.areas());
    renderer.render(live.frame(), image, options);
    bool changed = number == 0 || image.rgba != last_image.rgba;
    if (changed) ++number;
    std::swap(image, last_image);
    return changed;
  }
};

}  // namespace

void PreviewServer::Impl::panel_main(std::promise<void>& ready) {
  std::unique_ptr<Session> session;
  std::unique_ptr<Renderer> renderer;
  try {
    session = std::make_unique<Session>(options.module);
    renderer = std::make_unique<Renderer>(session->module().bitmaps());
  } catch (...) {
    ready.set_exception(std::current_exception());
    return;
  }
  {
    LiveSession live(*session);
    Pictures pictures(*renderer);
    using Clock = std::chrono::steady_clock;
    const auto period =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / kFramesPerSecond));
    auto next = Clock::now();
    bool first = true;
    std::string last_state;
    for (;;) {
      std::vector<PanelEvent> events;
      {
        std::unique_lock lock(queue_mutex);
        if (!first) queue_cv.wait_until(lock, next, [&] { return stopping; });
        if (stopping) break;
        events.swap(queue);
      }
      live.tick(events);
      try {
        bool changed = pictures.render(live);
        std::string now_state = live.state_json(pictures.number);
        if (changed || now_state != last_state) {
          std::string encoded;
          if (changed) {
            auto bytes = encode_png(pictures.last_image);
            encoded.assign(bytes.begin(), bytes.end());
          }
          {
            std::lock_guard lock(publish_mutex);
            if (changed) png.swap(encoded);
            state = now_state;
            ++version;
          }
          publish_cv.notify_all();
          last_state.swap(now_state);
        }
      } catch (const std::exception& e) {
        live.note("error", e.what());
      }
      if (first) {
        first = false;
        ready.set_value();
      }
      next += period;
      auto now = Clock::now();
      if (now > next + std::chrono::seconds(1)) next = now;
    }
  }
  /* the gauge is killed on the thread that ran it */
  session.reset();
}

void PreviewServer::Impl::routes() {
  http.new_task_queue = [] { return new httplib::ThreadPool(kMaxEventStreams + 8); };
  http.set_payload_max_length(kMaxBodyBytes);
  /* httplib's default adds SO_REUSEPORT, which lets a second bench share the port
     silently; a restart only needs SO_REUSEADDR */
  http.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  http.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    auto deny = [&](int status, const char* reason) {
      res.status = status;
      res.set_content(reason, "text/plain");
      return httplib::Server::HandlerResponse::Handled;
    };
    if (!host_allowed(req.get_header_value("Host"), options.bind, port))
      return deny(403, "host not allowed: the preview answers to localhost and its own address only");
    if (req.method != "GET" && req.method != "HEAD") {
      std::optional<std::string_view> origin;
      std::string origin_text = req.get_header_value("Origin");
      if (req.has_header("Origin")) origin = origin_text;
      if (!origin_allowed(origin, options.bind, port)) return deny(403, "origin not allowed");
      std::lock_guard lock(rate_mutex);
      if (!rate.allow(RateLimit::Clock::now())) return deny(429, "too many requests");
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return;
    if (res.status == 413)
      res.set_content("request body too large (at most 4096 bytes)", "text/plain");
    else if (res.status == 404)
      res.set_content("not found", "text/plain");
    else
      res.set_content("request refused", "text/plain");
  });

  http.Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Cache-Control", "no-store");
    res.set_header("X-Frame-Options", "DENY");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header(
        "Content-Security-Policy",
        "default-src 'self'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src 'self'; "
        "media-src 'self'; connect-src 'self'; frame-ancestors 'none'");
    res.set_content(std::string(kPreviewPage), "text/html; charset=utf-8");
  });
  http.Get("/frame.png", [this](const httplib::Request&, httplib::Response& res) {
    std::string bytes;
    {
      std::lock_guard lock(publish_mutex);
      bytes = png;
    }
    res.set_header("Cache-Control", "no-store");
    res.set_content(std::move(bytes), "image/png");
  });
  http.Get("/state.json", [this](const httplib::Request&, httplib::Response& res) {
    std::string s;
    {
      std::lock_guard lock(publish_mutex);
      s = state;
    }
    res.set_header("Cache-Control", "no-store");
    res.set_content(std::move(s), "application/json");
  });
  http.Get("/sound/click2.wav",
           [this](const httplib::Request&, httplib::Response& res) { res.set_content(wav, "audio/wav"); });
  http.Get("/events", [this](const httplib::Request&, httplib::Response& res) {
    if (++streams > kMaxEventStreams) {
      --streams;
      res.status = 503;
      res.set_content("too many event streams", "text/plain");
      return;
    }
    res.set_header("Cache-Control", "no-store");
    auto seen = std::make_shared<uint64_t>(0);
    res.set_chunked_content_provider(
        "text/event-stream",
        [this, seen](size_t, httplib::DataSink& sink) {
          std::unique_lock lock(publish_mutex);
          publish_cv.wait_for(lock, std::chrono::seconds(5), [&] { return stopping || version != *seen; });
          if (stopping) {
            lock.unlock();
            sink.done();
            return true;
          }
          std::string message;
          if (version == *seen) {
            message = ": still here\n\n";
          } else {
            *seen = version;
            message = "id: " + std::to_string(version) + "\ndata: " + state + "\n\n";
          }
          lock.unlock();
          return sink.write(message.data(), message.size());
        },
        [this](bool) { --streams; });
  });

  auto post = [this](const char* path, Parsed (*parse)(std::string_view)) {
    http.Post(path, [this, parse](const httplib::Request& req, httplib::Response& res) {
      Parsed parsed = parse(req.body);
      if (!parsed.event) {
        res.status = parsed.status;
        res.set_content(parsed.reason, "text/plain");
        return;
      }
      if (!queue_event(std::move(*parsed.event))) {
        res.status = 503;
        res.set_content("the panel is busy or stopping", "text/plain");
        return;
      }
      res.status = 202;
      res.set_content("queued", "text/plain");
    });
  };
  post("/api/press", &parse_press);
  post("/api/variable", &parse_variable);
  post("/api/overlay", &parse_overlay);
  post("/api/release", [](std::string_view) { return Parsed{Release{}, 200, ""}; });
}

PreviewServer::PreviewServer(const ServeOptions& options) : impl_(std::make_unique<Impl>(options)) {
  impl_->start_panel();
  impl_->routes();
}

PreviewServer::~PreviewServer() {
  impl_->request_stop();
  if (impl_->panel.joinable()) impl_->panel.join();
}

bool PreviewServer::bind(int port) {
  if (!impl_->http.bind_to_port(impl_->options.bind, port)) return false;
  impl_->port = port;
  return true;
}

int PreviewServer::bind_to_any_port() {
  int p = impl_->http.bind_to_any_port(impl_->options.bind);
  impl_->port = p;
  return p;
}

int PreviewServer::port() const { return impl_->port; }

bool PreviewServer::listen_after_bind() { return impl_->http.listen_after_bind(); }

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
  out << "Morvaltine preview: http://" << shown << ":" << options.port << "/" << std::endl;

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
