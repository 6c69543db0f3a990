/*
** What the preview's HTTP tests share: a server on a free loopback port with its
** listening thread, and a raw connection to it for requests a client library would
** not send.
*/
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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

}  // namespace serve_test
