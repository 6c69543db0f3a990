/*
** What the preview's HTTP tests share: a server on a free loopback port with its
** listening thread, and a raw connection to it for requests a client library would
** not send, and the answer to one.
*/
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "bench/serve/serve.h"

namespace serve_test {

inline constexpr const char* kModule = MORVALTINE_BIN_DIR "/Morvaltine.so";

/* A server on a port of its own (or the one given), with its listening thread. */
struct LiveServer {
  explicit LiveServer(int wanted = 0) : server(bench::ServeOptions{kModule, "127.0.0.1", wanted}) {
    port = wanted == 0 ? server.bind_to_any_port() : (server.bind(wanted) ? wanted : -1);
    if (port > 0) listener = std::thread([this] { server.listen_after_bind(); });
  }
  ~LiveServer() {
    server.stop();
    if (listener.joinable()) listener.join();
  }
  LiveServer(const LiveServer&) = delete;
  LiveServer& operator=(const LiveServer&) = delete;
  bench::serve::PreviewServer server;
  int port = -1;
  std::thread listener;
};

/* A socket connected to 127.0.0.1:port, or -1. */
inline int connect_loopback(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

/* Sends `request` (in pieces, so a refusal may come before the end), returns what came back. */
inline std::string round_trip(int port, const std::string& request, size_t piece = 64 << 10) {
  int fd = connect_loopback(port);
  if (fd < 0) return "";
  for (size_t at = 0; at < request.size(); at += piece) {
    pollfd answered{fd, POLLIN, 0};
    if (poll(&answered, 1, 0) > 0) break; /* refused early: the rest is not wanted */
    if (send(fd, request.data() + at, std::min(piece, request.size() - at), MSG_NOSIGNAL) <= 0) break;
  }
  std::string got;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) {
      /* an answer with a body of known length is complete once that much is in */
      auto end = got.find("\r\n\r\n");
      auto length = got.find("Content-Length: ");
      if (end != std::string::npos && length != std::string::npos &&
          got.size() >= end + 4 + std::stoul(got.substr(length + 16)))
        break;
      if (end != std::string::npos && got.find("text/event-stream") != std::string::npos &&
          got.find("\n\n", end + 4) != std::string::npos)
        break;
      continue;
    }
    char buffer[65536];
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return got;
}

/* GET /state.json as JSON, a failure when it does not answer 200. */
inline nlohmann::json state_of(httplib::Client& client) {
  auto r = client.Get("/state.json");
  EXPECT_TRUE(r && r->status == 200);
  return r ? nlohmann::json::parse(r->body) : nlohmann::json();
}

/* The panel thread publishes at 18 frames a second; waits, up to `tries` looks 20 ms
   apart, for a state that shows what is asked. */
template <class Pred>
nlohmann::json wait_for_state(httplib::Client& client, Pred pred, int tries) {
  nlohmann::json s;
  for (int i = 0; i < tries; ++i) {
    s = state_of(client);
    if (pred(s)) return s;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ADD_FAILURE() << "state never showed it: " << s.dump().substr(0, 2000);
  return s;
}

/* A variable as the page shows it: a frequency's text, else its value. */
inline std::string variable_text(const nlohmann::json& s, uint32_t id) {
  for (const auto& v : s["variables"])
    if (v["id"] == id) return v.contains("text") ? v["text"].get<std::string>() : v["value"].dump();
  return "";
}

inline bool log_has(const nlohmann::json& s, const std::string& part) {
  for (const auto& e : s["log"])
    if (e["text"].get<std::string>().find(part) != std::string::npos) return true;
  return false;
}

}  // namespace serve_test
