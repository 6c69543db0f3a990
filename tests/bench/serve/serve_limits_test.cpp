/*
** The preview's limits against hostile clients, on loopback against the real
** `serve` process: slow senders, idle connections and event streams held open while
** GET / is timed; idle and slow connections closed by the server; a stop by signal
** whatever the clients are doing. Counts and waits are bounded; the bounds are the
** stated figures, which a server that gives a thread to each client misses by far.
*/
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/bench/serve/live_server.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

struct Socket {
  int fd = -1;
  explicit Socket(int port) { fd = serve_test::connect_loopback(port); }
  Socket(Socket&& o) noexcept : fd(o.fd) { o.fd = -1; }
  Socket(const Socket&) = delete;
  ~Socket() {
    if (fd >= 0) close(fd);
  }
  bool send_text(const std::string& s) const {
    return fd >= 0 && ::send(fd, s.data(), s.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(s.size());
  }
  /* Whether the server closed it: end of file or a reset, without waiting. */
  bool closed_by_peer() const {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return false;
    char buffer[4096];
    ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
  }
  /* Reads until `until` appears, the peer closes, or the deadline. */
  std::string read_until(const std::string& until, Clock::time_point deadline) const {
    std::string got;
    while (got.find(until) == std::string::npos) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      pollfd p{fd, POLLIN, 0};
      if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) break;
      char buffer[65536];
      ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      got.append(buffer, static_cast<size_t>(n));
    }
    return got;
  }
};

/* `morvaltine-bench serve --port 0` as a child; the port from the line it prints. */
class ServeProcess {
 public:
  ServeProcess() {
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string bench = MORVALTINE_BIN_DIR "/morvaltine-bench";
    const char* argv[] = {bench.c_str(), "serve", "--port", "0", nullptr};
    if (posix_spawn(&pid_, bench.c_str(), &actions, nullptr, const_cast<char**>(argv), environ) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    out_ = out[0];
    std::string line;
    auto deadline = Clock::now() + 60s; /* a sanitized build loads slowly */
    while (line.find('\n') == std::string::npos && Clock::now() < deadline) {
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, 1000) <= 0) continue;
      char c[256];
      ssize_t n = read(out_, c, sizeof c);
      if (n <= 0) break;
      line.append(c, static_cast<size_t>(n));
    }
    auto colon = line.rfind(':');
    if (colon != std::string::npos) port_ = std::atoi(line.c_str() + colon + 1);
  }
  ~ServeProcess() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }
  int port() const { return port_; }
  /* Sends the signal and returns the seconds until the process ended, or -1 after `limit`. */
  double stop(int signal_number, std::chrono::seconds limit) {
    auto start = Clock::now();
    kill(pid_, signal_number);
    while (Clock::now() - start < limit) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return seconds_since(start);
      }
      usleep(2000);
    }
    return -1;
  }
  int exit_status() const { return exit_status_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int port_ = 0;
  bool reaped_ = false;
  int exit_status_ = -1;
};

std::string head(int port, const std::string& first_line) {
  return first_line + "\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
}

/* GET / on a fresh connection: the seconds until the whole page arrived, or -1. */
double time_page(int port) {
  auto start = Clock::now();
  Socket s(port);
  if (!s.send_text(head(port, "GET / HTTP/1.1") + "Connection: close\r\n\r\n")) return -1;
  std::string got = s.read_until("</html>", start + 10s);
  if (got.rfind("HTTP/1.1 200", 0) != 0 || got.find("</html>") == std::string::npos) return -1;
  return seconds_since(start);
}

}  // namespace

TEST(serve_limits, slow_idle_and_streaming_clients_neither_delay_the_page_nor_stay_open) {
  ServeProcess server;
  const int port = server.port();
  ASSERT_GT(port, 0);
  std::vector<Socket> idle, slow, streams;
  for (int i = 0; i < 500; ++i) idle.emplace_back(port);
  for (int i = 0; i < 40; ++i) {
    slow.emplace_back(port);
    slow.back().send_text(head(port, "GET / HTTP/1.1"));
  }
  for (int i = 0; i < 7; ++i) {
    streams.emplace_back(port);
    streams.back().send_text(head(port, "GET /events HTTP/1.1") + "\r\n");
    EXPECT_NE(streams.back().read_until("\n\n", Clock::now() + 10s).find("data: "), std::string::npos);
  }
  for (const Socket& s : idle) ASSERT_GE(s.fd, 0);
  for (int round = 0; round < 3; ++round) {
    for (const Socket& s : slow) s.send_text("X-Slow: " + std::to_string(round) + "\r\n");
    double seconds = time_page(port);
    EXPECT_GE(seconds, 0) << "round " << round;
    EXPECT_LT(seconds, 1.0) << "round " << round;
  }
  /* the server closes the idle and the slow within a few seconds; the streams stay */
  auto start = Clock::now();
  size_t idle_open = idle.size(), slow_open = slow.size();
  std::vector<bool> idle_closed(idle.size()), slow_closed(slow.size());
  while ((idle_open > 0 || slow_open > 0) && Clock::now() - start < 20s) {
    for (size_t i = 0; i < idle.size(); ++i)
      if (!idle_closed[i] && idle[i].closed_by_peer()) idle_closed[i] = true, --idle_open;
    for (size_t i = 0; i < slow.size(); ++i)
      if (!slow_closed[i] && (slow[i].closed_by_peer() || !slow[i].send_text("X-Slow: more\r\n")))
        slow_closed[i] = true, --slow_open;
    usleep(100000);
  }
  EXPECT_EQ(idle_open, 0u) << "idle connections still open after " << seconds_since(start) << " s";
  EXPECT_EQ(slow_open, 0u) << "slow senders still open after " << seconds_since(start) << " s";
  for (const Socket& s : streams) EXPECT_FALSE(s.closed_by_peer());
  double seconds = time_page(port);
  EXPECT_GE(seconds, 0);
  EXPECT_LT(seconds, 1.0);
}

TEST(serve_limits, a_signal_stops_the_server_within_a_second_whatever_the_clients_do) {
  for (int signal_number : {SIGINT, SIGTERM}) {
    ServeProcess server;
    const int port = server.port();
    ASSERT_GT(port, 0);
    Socket slow(port), idle(port), stream(port), half_body(port);
    slow.send_text(head(port, "GET / HTTP/1.1"));
    stream.send_text(head(port, "GET /events HTTP/1.1") + "\r\n");
    ASSERT_NE(stream.read_until("\n\n", Clock::now() + 10s).find("data: "), std::string::npos);
    half_body.send_text(head(port, "POST /api/press HTTP/1.1") + "Content-Length: 100\r\n\r\n{\"x\": ");
    double seconds = server.stop(signal_number, 10s);
    EXPECT_GE(seconds, 0) << "signal " << signal_number << ": still running after 10 s";
    EXPECT_LT(seconds, 1.0) << "signal " << signal_number;
    EXPECT_EQ(server.exit_status(), 0) << "signal " << signal_number;
  }
}
