/*
** Event stream slots against clients that never read, on loopback against a real
** server: a page still gets a stream when eight others hold the slots, and a stream
** whose client stopped reading is closed.
*/
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "bench/serve/limits.h"
#include "tests/bench/serve/live_server.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

/* A client that asks for the event stream (and, unless a test reads it, never reads it). */
struct DeafClient {
  int fd = -1;
  DeafClient(int port, int receive_buffer) {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receive_buffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::string request =
        "GET /events?whole=1 HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
      close(fd);
      fd = -1;
    }
  }
  DeafClient(DeafClient&& o) noexcept : fd(o.fd) { o.fd = -1; }
  DeafClient(const DeafClient&) = delete;
  ~DeafClient() {
    if (fd >= 0) close(fd);
  }
};

template <class Pred>
bool wait_until(Pred pred, std::chrono::seconds limit) {
  for (auto end = Clock::now() + limit; Clock::now() < end; std::this_thread::sleep_for(20ms))
    if (pred()) return true;
  return pred();
}

TEST(serve_streams, a_page_gets_a_stream_while_eight_clients_that_never_read_hold_the_slots) {
  serve_test::LiveServer live;
  ASSERT_GT(live.port, 0);
  std::vector<DeafClient> deaf;
  for (int i = 0; i < bench::serve::kMaxEventStreams; ++i) {
    deaf.emplace_back(live.port, 0);
    ASSERT_GE(deaf.back().fd, 0);
  }
  ASSERT_TRUE(wait_until([&] { return live.server.event_streams() == bench::serve::kMaxEventStreams; }, 10s));
  /* the page reads its stream, and keeps it open */
  DeafClient page(live.port, 0);
  ASSERT_GE(page.fd, 0);
  std::string received;
  for (auto end = Clock::now() + 10s; received.find("data: {") == std::string::npos && Clock::now() < end;) {
    pollfd p{page.fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[65536];
    ssize_t n = recv(page.fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    received.append(buffer, static_cast<size_t>(n));
  }
  EXPECT_NE(received.find("data: {"), std::string::npos) << received.substr(0, 200);
  /* one of the eight gave its slot up, and is gone */
  EXPECT_TRUE(wait_until([&] { return live.server.event_streams() == bench::serve::kMaxEventStreams; }, 10s))
      << live.server.event_streams();
}

TEST(serve_streams, a_stream_whose_client_stopped_reading_is_closed) {
  serve_test::LiveServer live;
  ASSERT_GT(live.port, 0);
  DeafClient deaf(live.port, 4096); /* a small window, so that its buffers fill soon */
  ASSERT_GE(deaf.fd, 0);
  ASSERT_TRUE(wait_until([&] { return live.server.event_streams() == 1; }, 10s));
  /* every change is an event of the whole state, which the client never takes */
  httplib::Client client("127.0.0.1", live.port);
  int value = 0;
  const bool closed = wait_until(
      [&] {
        client.Post("/api/variable", "{\"id\": 81, \"value\": " + std::to_string(++value % 360) + "}",
                    "application/json");
        return live.server.event_streams() == 0;
      },
      60s);
  EXPECT_TRUE(closed) << "still open after " << value << " changes";
}

}  // namespace
