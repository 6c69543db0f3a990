/*
** Starts `serve --port 0` and attacks it. For its memory: fills the journal to its
** 1 MiB, leaves 900 downloads of it unread, holds 500 idle connections, 40 slow
** senders and the eight event streams open while it sends bodies too large in both
** framings, a request head of a million headers and presses as fast as the server
** takes them; reads VmHWM before stopping it. For the page: times GET / while 1000
** idle connections are open.
*/
#include "bench/perf/preview_attack.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace bench::perf {

namespace {

using Clock = std::chrono::steady_clock;

int connect_to(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    fd = -1;
  }
  return fd;
}

void send_all(int fd, const std::string& s) {
  for (size_t at = 0; at < s.size();) {
    pollfd answered{fd, POLLIN, 0};
    if (poll(&answered, 1, 0) > 0) return; /* refused: the rest is not read */
    ssize_t n = send(fd, s.data() + at, std::min<size_t>(s.size() - at, 1 << 16), MSG_NOSIGNAL);
    if (n <= 0) return;
    at += static_cast<size_t>(n);
  }
}

/* One request on its own connection, its answer read (bounded). */
void request(int port, const std::string& text) {
  int fd = connect_to(port);
  if (fd < 0) return;
  send_all(fd, text);
  char buffer[4096];
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, 5000) > 0) (void)!recv(fd, buffer, sizeof buffer, 0);
  close(fd);
}

/* downloads of the full journal that are asked for and never read */
constexpr int kUnreadJournals = 900;

/* Scenarios of distinct variable changes until the journal holds its 1 MiB: each
   line costs some 26 bytes of journal, and a scenario of 2,400 lines runs in three
   frames. */
void fill_journal(int port, const std::string& host) {
  constexpr int kLines = 2400, kScenarios = 20;
  for (int n = 0; n < kScenarios; ++n) {
    std::string body;
    for (int i = 0; i < kLines; ++i) body += "set 81 " + std::to_string(n * kLines + i) + ".123456789012\n";
    body += "frame\n";
    request(port, "POST /api/scenario HTTP/1.1\r\n" + host +
                      "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); /* the three frames it takes */
  }
}

double peak_rss_mb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return -1;
}

/* `bench serve --port 0` as a child; its port from the line it prints, or 0. */
int spawn_serve(const std::string& bench_path, pid_t& pid) {
  int out[2];
  pid = -1;
  if (pipe(out) != 0) return 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const char* argv[] = {bench_path.c_str(), "serve", "--port", "0", nullptr};
  int spawned = posix_spawn(&pid, bench_path.c_str(), &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) {
    pid = -1;
    close(out[0]);
    return 0;
  }
  std::string line;
  while (line.find('\n') == std::string::npos) {
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, 30000) <= 0) break;
    char c[256];
    ssize_t n = read(out[0], c, sizeof c);
    if (n <= 0) break;
    line.append(c, static_cast<size_t>(n));
  }
  close(out[0]);
  auto colon = line.rfind(':');
  return colon == std::string::npos ? 0 : std::atoi(line.c_str() + colon + 1);
}

void stop_serve(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

/* CPU time of every thread of a process in nanoseconds (the scheduler's own
   account), or from utime and stime in clock ticks where that is missing; -1 when
   the process is gone. */
double cpu_seconds(pid_t pid) {
  const std::string base = "/proc/" + std::to_string(pid);
  double ns = 0;
  bool any = false;
  if (DIR* d = opendir((base + "/task").c_str())) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      std::ifstream in(base + "/task/" + e->d_name + "/schedstat");
      double run = 0;
      if (in >> run) {
        ns += run;
        any = true;
      }
    }
    closedir(d);
  }
  if (any) return ns / 1e9;
  std::ifstream stat(base + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  auto close_paren = text.rfind(')');
  if (close_paren == std::string::npos) return -1;
  std::istringstream fields(text.substr(close_paren + 2));
  std::string field;
  double utime = 0, stime = 0;
  for (int i = 3; fields >> field; ++i) {
    if (i == 14) utime = std::atof(field.c_str());
    if (i == 15) {
      stime = std::atof(field.c_str());
      break;
    }
  }
  return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

/* The processes whose parent is `pid` (the preview's module runs in a child). */
std::vector<pid_t> children_of(pid_t pid) {
  std::vector<pid_t> out;
  if (DIR* d = opendir("/proc")) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
      std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
      std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
      auto close_paren = text.rfind(')');
      if (close_paren == std::string::npos) continue;
      std::istringstream fields(text.substr(close_paren + 2));
      std::string state;
      long parent = 0;
      if (fields >> state >> parent && parent == pid) out.push_back(static_cast<pid_t>(std::atol(e->d_name)));
    }
    closedir(d);
  }
  return out;
}

/* The process's CPU time and its children's, which run the module. */
double cpu_seconds_with_children(pid_t pid) {
  double total = cpu_seconds(pid);
  if (total < 0) return -1;
  for (pid_t child : children_of(pid)) total += std::max(0.0, cpu_seconds(child));
  return total;
}

}  // namespace

double preview_idle_percent(const std::string& bench_path, std::chrono::seconds window, int windows) {
  pid_t pid = -1;
  const int port = spawn_serve(bench_path, pid);
  double result = -1;
  if (port > 0) {
    /* past the load and the first frames */
    std::this_thread::sleep_for(std::chrono::seconds(1));
    for (int i = 0; i < windows; ++i) {
      const double before = cpu_seconds_with_children(pid);
      const auto start = Clock::now();
      std::this_thread::sleep_for(window);
      const double after = cpu_seconds_with_children(pid);
      const double wall = std::chrono::duration<double>(Clock::now() - start).count();
      if (before < 0 || after < before) {
        result = -1;
        break;
      }
      const double percent = 100.0 * (after - before) / wall;
      if (result < 0 || percent < result) result = percent;
    }
  }
  stop_serve(pid);
  return result;
}

double preview_rss_under_attack_mb(const std::string& bench_path) {
  pid_t pid = -1;
  const int port = spawn_serve(bench_path, pid);
  if (pid <= 0) return -1;
  double result = -1;
  if (port > 0) {
    const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
    fill_journal(port, host);
    std::vector<int> held;
    for (int i = 0; i < kUnreadJournals; ++i) {
      held.push_back(connect_to(port));
      send_all(held.back(), "GET /api/journal HTTP/1.1\r\n" + host + "\r\n");
    }
    for (int i = 0; i < 500; ++i) held.push_back(connect_to(port));
    for (int i = 0; i < 40; ++i) {
      held.push_back(connect_to(port));
      send_all(held.back(), "GET / HTTP/1.1\r\n" + host + "X-Slow: 1\r\n");
    }
    for (int i = 0; i < 8; ++i) {
      held.push_back(connect_to(port));
      send_all(held.back(), "GET /events HTTP/1.1\r\n" + host + "\r\n");
    }
    std::string chunk = "400\r\n" + std::string(1024, 'a') + "\r\n", chunked;
    for (int i = 0; i < 16 * 1024; ++i) chunked += chunk; /* 16 MB */
    for (int i = 0; i < 4; ++i)
      request(port, "POST /api/press HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n" + chunked +
                        "0\r\n\r\n");
    request(port, "POST /api/press HTTP/1.1\r\n" + host + "Content-Length: 1000000000\r\n\r\n" + chunked);
    std::string headers;
    for (int i = 0; i < 1000000; ++i) headers += "X-" + std::to_string(i) + ": y\r\n";
    request(port, "GET / HTTP/1.1\r\n" + host + headers + "\r\n");
    /* presses as fast as the rate limit lets them through, for a few seconds */
    const std::string press = R"({"x": 25, "y": 22})";
    auto until = Clock::now() + std::chrono::seconds(3);
    int fd = connect_to(port);
    while (Clock::now() < until && fd >= 0) {
      send_all(fd, "POST /api/press HTTP/1.1\r\n" + host + "Content-Length: " + std::to_string(press.size()) +
                       "\r\n\r\n" + press);
      char buffer[1024];
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 2000) <= 0 || recv(fd, buffer, sizeof buffer, 0) <= 0) break;
    }
    if (fd >= 0) close(fd);
    result = peak_rss_mb(pid);
    for (int h : held)
      if (h >= 0) close(h);
  }
  stop_serve(pid);
  return result;
}

double preview_page_seconds_with_idle_connections(const std::string& bench_path, int idle) {
  pid_t pid = -1;
  const int port = spawn_serve(bench_path, pid);
  double result = -1;
  if (port > 0) {
    std::vector<int> held;
    for (int i = 0; i < idle; ++i) held.push_back(connect_to(port));
    const std::string get =
        "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nConnection: close\r\n\r\n";
    /* the median of five pages, each on a connection of its own */
    std::vector<double> seconds;
    for (int n = 0; n < 5; ++n) {
      const auto start = Clock::now();
      int fd = connect_to(port);
      if (fd < 0) break;
      send_all(fd, get);
      std::string page;
      char buffer[65536];
      while (page.find("</html>") == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 20000) <= 0) break;
        ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        page.append(buffer, static_cast<size_t>(got));
      }
      close(fd);
      if (page.find("</html>") == std::string::npos) break;
      seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    if (seconds.size() == 5) {
      std::sort(seconds.begin(), seconds.end());
      result = seconds[2];
    }
    for (int h : held)
      if (h >= 0) close(h);
  }
  stop_serve(pid);
  return result;
}

double preview_stop_seconds_during_heavy_steps(const std::string& bench_path) {
  pid_t pid = -1;
  const int port = spawn_serve(bench_path, pid);
  if (port == 0) {
    stop_serve(pid);
    return -1;
  }
  /* 40 frame commands of the longest a command may hold: 20 minutes of frames */
  std::string body;
  for (int i = 0; i < 40; ++i) body += "frame 32400\n";
  request(port, "POST /api/scenario HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                    "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  std::this_thread::sleep_for(std::chrono::seconds(2)); /* well into the first command */
  const auto start = Clock::now();
  kill(pid, SIGTERM);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() - start > std::chrono::seconds(30)) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace bench::perf
