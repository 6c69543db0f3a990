/*
** The preview server itself: its state's life (the panel thread started and
** stopped, journal requests answered), the library's daemon with
** its callbacks, each request taken through the head checks to its route, the
** listening socket, and the loop that enforces deadlines until stop().
**
** libmicrohttpd, one polling thread on epoll: a connection costs a socket and a
** bounded memory pool, never a thread, so slow or idle clients cannot starve the
** page. What the library does not bound, we do: header count and size, bodies in
** any framing, a deadline for each request head, the event streams.
*/
#include "bench/serve/serve.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "bench/core/click_sound.h"
#include "bench/serve/event_stream.h"
#include "bench/serve/local_addresses.h"
#include "bench/serve/responses.h"
#include "bench/serve/routes.h"
#include "bench/serve/server_state.h"

namespace bench::serve {

namespace {

// Built once, when the state is made; the click handler then gives the same string to send_shared
// for each answer, so the sound is not copied again.
std::shared_ptr<const std::string> wav_bytes() {
  auto bytes = click_wav();
  return std::make_shared<const std::string>(bytes.begin(), bytes.end());
}

ConnectionPolicy policy_for(const std::string& bind) {
  return {kConnectionLimit, kEvictionHeadroom, is_wildcard(bind) ? kMaxConnectionsPerAddress : 0};
}

// Gives an empty string for a null address or a family other than IPv4 and IPv6; the buffer has
// room for the longest text of either.
std::string address_text(const sockaddr* a) {
  char text[INET6_ADDRSTRLEN] = "";
  if (a == nullptr) return text;
  if (a->sa_family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a)->sin_addr, text, sizeof text);
  else if (a->sa_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr, text, sizeof text);
  return text;
}

// The library calls this once for each header field; MHD_YES asks for the next one, while MHD_NO
// would end the walk and leave the Head incomplete.
MHD_Result collect_field(void* cls, MHD_ValueKind, const char* key, size_t key_size, const char* value,
                         size_t value_size) {
  add_field(*static_cast<Head*>(cls), std::string_view(key, key_size), value, value_size);
  return MHD_YES;
}

}  // namespace

// The channel calls back into this object: to wake the streams, and to hand over a journal text
// for the requests that wait for it. The binding's port stays -1 until PreviewServer::bind learns
// the real one.
ServerState::ServerState(const ServeOptions& o)
    : options(o),
      channel({[this] { wake_streams(); }, [this](std::shared_ptr<const std::string> text,
                                                  bool closing) { answer_asks(std::move(text), closing); }}),
      connections(policy_for(o.bind)),
      binding{o.bind, -1, nullptr},
      wav(wav_bytes()) {}

ServerState::~ServerState() {
  // Still open here only if a bind succeeded and start() never handed the socket to the daemon;
  // start() sets it to -1 in both of its outcomes.
  if (listen_fd >= 0) close(listen_fd);
}

// Blocks until run_panel reports through the promise. A failure reported there is thrown again to
// the caller, after the join: the PreviewServer constructor then throws, so its destructor does
// not run, and destroying a thread that is still joinable would end the program.
void ServerState::start_panel() {
  std::promise<void> ready;
  auto loaded = ready.get_future();
  panel = std::thread([this, r = std::move(ready)]() mutable { run_panel(options, channel, r); });
  try {
    loaded.get();
  } catch (...) {
    panel.join();
    throw;
  }
}

// Asks for the stop without waiting for it; both stop() and the destructor come here. The flag is
// set under stop_mutex, which run() holds from its test of the flag until it waits, so the
// notification cannot fall between the two.
void ServerState::request_stop() {
  channel.stop();
  {
    std::lock_guard lock(stop_mutex);
    stop_requested = true;
  }
  stop_cv.notify_all();
}

// Gives the waiting journal requests one shared text. Each text is stored before its connection is
// resumed, because the journal handler then runs again and reads it. With `closing` the text is
// null, which the handler answers with a 503, and asks_closing makes it refuse newcomers instead
// of suspending them with nobody left to resume them. The Request pointers stay valid because a
// suspended request is not completed.
void ServerState::answer_asks(std::shared_ptr<const std::string> text, bool closing) {
  std::lock_guard lock(asks_mutex);
  if (closing) asks_closing = true;
  for (auto& [connection, request] : asks) {
    request->journal = closing ? nullptr : text;
    MHD_resume_connection(connection);
  }
  asks.clear();
}

void ServerState::sweep(Clock::time_point now) {
  {
    std::lock_guard lock(connections_mutex);
    // shutdown, not close: the descriptor belongs to the library, which sees the connection end,
    // closes it and reports it to on_connection. The lock keeps that callback from taking entries
    // out of the table meanwhile.
    for (int fd : connections.expired(now)) shutdown(fd, SHUT_RDWR);
  }
  close_stalled_streams(now);
}

void ServerState::refresh_addresses() {
  if (!is_wildcard(options.bind)) return;
  // The list is gathered before the lock is taken, so requests do not wait for it. It is replaced
  // whole, never edited: a Binding copied earlier keeps the old list through its shared pointer.
  auto addresses = std::make_shared<const std::vector<std::string>>(local_addresses());
  std::lock_guard lock(binding_mutex);
  binding.local_addresses = std::move(addresses);
}

// Returns a copy, so the head checks run without the lock while the refresh may put in a new
// address list.
Binding ServerState::current_binding() {
  std::lock_guard lock(binding_mutex);
  return binding;
}

// Reads back the pointer on_connection stored for this socket, null once the closed notification
// has cleared it. Both callers hold connections_mutex, under which entries are opened and closed.
Connection* ServerState::connection_of(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
  return info != nullptr ? static_cast<Connection*>(info->socket_context) : nullptr;
}

void ServerState::set_deadline(MHD_Connection* connection, Clock::time_point deadline) {
  std::lock_guard lock(connections_mutex);
  if (Connection* c = connection_of(connection)) ConnectionTable::begin_request(c, deadline);
}

// The library calls this several times for one request: first with the head alone, then for each
// piece of a body, then with an upload size of zero at the end. The Request in the slot carries
// the state between calls. A GET is handled in the first call, a POST in the last, and a journal
// request once more when it is resumed.
MHD_Result ServerState::answer(MHD_Connection* connection, const char* url, const char* method_text,
                               const char* http_version, const char* upload, size_t* upload_size,
                               void** request_slot) {
  auto* request = static_cast<Request*>(*request_slot);
  if (request == nullptr) { /* made when its request line came (on_target); never null there */
    request = new Request;
    *request_slot = request;
  }
  if (!request->started) {
    /* the head is in: the first call, before any of the body */
    request->started = true;
    // Replaces the head deadline set when the connection opened or its previous request ended.
    set_deadline(connection, Clock::now() + kRequestDeadline);
    request->url = url;
    request->limit = body_limit(url);
    const std::string_view method = method_text;
    // Each return before the body is asked for leaves this true, so later pieces would be dropped
    // and no second answer queued.
    request->answered = true; /* until the body is wanted */
    if (method != "GET" && method != "HEAD" && method != "POST")
      return send_text(connection, 405, "method not allowed");
    request->head = method == "HEAD";
    Head head;
    MHD_get_connection_values_n(connection, MHD_HEADER_KIND, collect_field, &head);
    const MHD_ConnectionInfo* size =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE);
    // Method, space, target, space, version, CRLF: "GET /state.json HTTP/1.1" gives 3 + 1 + 11 + 1
    // + 8 + 2 = 26. The target's length comes from on_target, since `url` has lost its query and
    // its percent escapes by now.
    const size_t line_bytes = method.size() + 1 + request->target_bytes + 1 + std::strlen(http_version) + 2;
    if (auto refused = check_head_size(head, line_bytes, size != nullptr ? size->header_size : 0))
      return send_refusal(connection, *refused);
    if (auto refused = check_head(head, url, current_binding())) return send_refusal(connection, *refused);
    const Method m = method == "POST" ? Method::post : Method::get;
    // Taken after the head checks, so a request they refuse costs no token, but before the route
    // lookup, so a POST to an unknown path does.
    if (m == Method::post) {
      std::lock_guard lock(rate_mutex);
      if (!rate.allow(RateLimit::Clock::now())) return send_text(connection, 429, "too many requests");
    }
    const Route* other = nullptr;
    // `other` separates the two failures: GET /api/press finds the path under POST and gets a 405
    // naming POST, while an unknown path leaves it null and gets a 404.
    request->route = find_route(url, m, &other);
    if (request->route == nullptr) {
      if (other == nullptr) return send_text(connection, 404, "not found");
      return send_text(
          connection, 405,
          other->method == Method::post ? "method not allowed: POST" : "method not allowed: GET");
    }
    if (m == Method::get) return request->route->handler(*this, connection, *request);
    // MHD_YES with no answer queued tells the library to go on and deliver the body.
    request->answered = false;
    return MHD_YES;
  }
  // Only the journal handler sets `asked`; its second call finds the text that answer_asks left in
  // the request.
  if (request->asked)
    return request->route->handler(*this, connection, *request); /* resumed with its answer */
  // With a limit of 100 and 90 bytes held, a piece of 20 is dropped whole and sets too_large; a
  // later piece of 5 is then dropped too, although it would fit, so the body never has a gap.
  if (*upload_size != 0) {
    /* A declared length past the limit and every chunked body were refused with the
       head; a client that sends more than it declared is still cut at the limit. */
    if (!request->answered && !request->too_large && request->body.size() + *upload_size <= request->limit)
      request->body.append(upload, *upload_size);
    else
      request->too_large = true;
    *upload_size = 0;
    // The size set to zero tells the library the piece was consumed; otherwise it would offer the
    // same bytes again.
    return MHD_YES;
  }
  if (request->answered) return MHD_YES;
  request->answered = true;
  if (request->too_large) {
    // The swap gives the memory back at once; clear() would keep the capacity until the request is
    // deleted.
    std::string().swap(request->body);
    return send_refusal(connection, too_large(request->limit));
  }
  return request->route->handler(*this, connection, *request);
}

// Needs a successful bind first. After a failure the socket is given up as well, so another try
// has to bind again.
bool ServerState::start(std::string& why) {
  if (listen_fd < 0) {
    why = "no address bound";
    return false;
  }
  // The same test for a colon as in bind(), so the daemon's IPv6 flag agrees with the family of
  // the socket.
  const bool v6 = options.bind.find(':') != std::string::npos;
  // Before the daemon runs, so that the first request to a wildcard bind already has addresses to
  // be compared with.
  refresh_addresses();
  auto on_connection = [](void* cls, MHD_Connection* connection, void** socket_context,
                          MHD_ConnectionNotificationCode code) {
    auto* self = static_cast<ServerState*>(cls);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
      const MHD_ConnectionInfo* fd = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
      const MHD_ConnectionInfo* peer =
          MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
      const auto now = Clock::now();
      std::vector<int> to_shut;
      // Held to the end of this branch, so the sockets the table picked to make room are shut down
      // before another thread can change the table.
      std::lock_guard lock(self->connections_mutex);
      *socket_context = self->connections.open(fd != nullptr ? fd->connect_fd : -1,
                                               address_text(peer != nullptr ? peer->client_addr : nullptr),
                                               now, now + kHeadDeadline, to_shut);
      for (int s : to_shut) shutdown(s, SHUT_RDWR);
    } else if (code == MHD_CONNECTION_NOTIFY_CLOSED && *socket_context != nullptr) {
      std::lock_guard lock(self->connections_mutex);
      self->connections.close(static_cast<Connection*>(*socket_context));
      *socket_context = nullptr;
    }
  };
  auto on_completed = [](void* cls, MHD_Connection* connection, void** request_slot,
                         MHD_RequestTerminationCode) {
    auto* self = static_cast<ServerState*>(cls);
    // Frees the Request made by on_target, or by answer() when the slot was empty; nothing else
    // deletes it.
    delete static_cast<Request*>(*request_slot);
    *request_slot = nullptr;
    const auto now = Clock::now();
    std::lock_guard lock(self->connections_mutex);
    /* the next request of a kept-alive connection has its head deadline again */
    if (Connection* c = self->connection_of(connection))
      ConnectionTable::end_request(c, now, now + kHeadDeadline);
  };
  auto on_request = [](void* cls, MHD_Connection* connection, const char* url, const char* method,
                       const char* http_version, const char* upload, size_t* upload_size,
                       void** request_slot) {
    return static_cast<ServerState*>(cls)->answer(connection, url, method, http_version, upload, upload_size,
                                                  request_slot);
  };
  /* the request line's target as it arrived: the head's size is checked against it */
  auto on_target = [](void*, const char* target, MHD_Connection*) -> void* {
    // The returned pointer becomes the request slot that answer() receives, and belongs to it
    // until on_completed.
    auto* request = new Request;
    request->target_bytes = std::strlen(target);
    return request;
  };
  using TargetCallback = void* (*)(void*, const char*, MHD_Connection*);
  using ConnectionCallback = void (*)(void*, MHD_Connection*, void**, MHD_ConnectionNotificationCode);
  using CompletedCallback = void (*)(void*, MHD_Connection*, void**, MHD_RequestTerminationCode);
  // Cleared so that a nonzero value after a failure comes from this call and not from an earlier
  // one.
  errno = 0;
  // The options are variadic, where a lambda does not turn into a function pointer by itself,
  // hence the casts. The port argument is 0 because the bound socket is passed in, and the suspend
  // flag is what the journal handler relies on.
  daemon = MHD_start_daemon(
      MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME | (v6 ? MHD_USE_IPv6 : 0), 0,
      nullptr, nullptr, static_cast<MHD_AccessHandlerCallback>(on_request), this, MHD_OPTION_LISTEN_SOCKET,
      listen_fd, MHD_OPTION_CONNECTION_LIMIT, kConnectionLimit, MHD_OPTION_CONNECTION_MEMORY_LIMIT,
      kConnectionMemory, MHD_OPTION_CONNECTION_TIMEOUT, kInactivitySeconds, MHD_OPTION_NOTIFY_CONNECTION,
      static_cast<ConnectionCallback>(on_connection), this, MHD_OPTION_NOTIFY_COMPLETED,
      static_cast<CompletedCallback>(on_completed), this, MHD_OPTION_URI_LOG_CALLBACK,
      static_cast<TargetCallback>(on_target), this, MHD_OPTION_STRICT_FOR_CLIENT, 1, MHD_OPTION_END);
  if (daemon == nullptr) {
    // Saved first, since building the message may change errno.
    const int error = errno;
    why = "the HTTP server could not start";
    if (error != 0) why += std::string(" (") + std::strerror(error) + ")";
    /* the library may have closed the socket it was given: never close it twice */
    listen_fd = -1;
    return false;
  }
  listen_fd = -1; /* the daemon owns it now */
  return true;
}

PreviewServer::PreviewServer(const ServeOptions& options) : impl_(std::make_unique<ServerState>(options)) {
  impl_->start_panel();
}

// Suspended connections must be resumed before the daemon stops, so the streams and the journal
// requests are ended first. After run() the daemon is already null and this part is skipped. The
// panel thread is joined last, before the state its callbacks use goes away.
PreviewServer::~PreviewServer() {
  impl_->request_stop();
  if (impl_->daemon != nullptr) {
    impl_->wake_streams(true);
    impl_->channel.close_journal();
    MHD_stop_daemon(impl_->daemon);
  }
  if (impl_->panel.joinable()) impl_->panel.join();
}

bool PreviewServer::bind(int port) {
  // The default reason for the early returns: inet_pton does not set errno for a malformed
  // address. The later system calls put in their own.
  errno = EINVAL;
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
    // inet_pton takes numeric addresses only, so "localhost" is mapped to the IPv4 loopback here
    // and other names are refused.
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
  // Keeps an IPv6 socket, "::" included, to IPv6 clients, whatever the system's default is.
  if (family == AF_INET6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &yes, sizeof yes);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0 || listen(fd, SOMAXCONN) != 0) {
    const int why = errno; /* for the caller's message: a port in use is said as such */
    close(fd);
    errno = why;
    return false;
  }
  sockaddr_storage bound{};
  socklen_t bound_length = sizeof bound;
  // With port 0 the system picks a free port, which can only be read back from the socket.
  getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &bound_length);
  impl_->port = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                         : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  {
    // The Host and Origin checks compare with this port, so it has to be the real one before
    // start() lets requests in.
    std::lock_guard lock(impl_->binding_mutex);
    impl_->binding.port = impl_->port;
  }
  // Stored only once everything has succeeded, so a failed bind can be tried again with another
  // port.
  impl_->listen_fd = fd;
  return true;
}

int PreviewServer::bind_to_any_port() { return bind(0) ? impl_->port : -1; }

int PreviewServer::port() const { return impl_->port; }

bool PreviewServer::start(std::string& why) { return impl_->start(why); }

// Blocks the caller until a stop is requested, and returns at once if start() has not succeeded.
void PreviewServer::run() {
  ServerState& s = *impl_;
  if (s.daemon == nullptr) return;
  constexpr int kTicksPerWake = 4; /* each stream sees once a second whether its keep-alive is due */
  constexpr int kTicksPerRefresh = static_cast<int>(kAddressRefreshPeriod / kSweepPeriod);
  std::unique_lock lock(s.stop_mutex);
  // Counting from 1 puts the first wake at tick 4, then 8 and 12. The flag is read under the lock,
  // which is released for the work so that request_stop() need not wait for a sweep.
  for (int tick = 1; !s.stop_requested; ++tick) {
    s.stop_cv.wait_for(lock, kSweepPeriod);
    lock.unlock();
    s.sweep(Clock::now());
    if (tick % kTicksPerWake == 0) s.wake_streams();
    if (tick % kTicksPerRefresh == 0) s.refresh_addresses();
    lock.lock();
  }
  lock.unlock();
  s.wake_streams(true);
  s.channel.close_journal();
  MHD_stop_daemon(s.daemon);
  // Keeps the destructor from stopping the daemon a second time.
  s.daemon = nullptr;
}

// False means the server never started, and the reason is dropped; true comes only after it has
// run and been stopped.
bool PreviewServer::listen_after_bind() {
  std::string why;
  if (!start(why)) return false;
  run();
  return true;
}

int PreviewServer::event_streams() const { return impl_->open_streams(); }

// Returns without waiting: run(), on its own thread, sees the flag and takes the daemon down.
void PreviewServer::stop() { impl_->request_stop(); }

}  // namespace bench::serve
