/*
** The `serve` command: the preview server started on its address, the URL printed,
** and a signal turned into a clean stop.
*/
#include "bench/cli/serve_command.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

#include "bench/cli/child_source.h"

namespace bench {

namespace {

/* The write end of the pipe that tells the waiting thread a signal came. */
std::atomic<int> stop_pipe_fd{-1};

void on_stop_signal(int) {
  int fd = stop_pipe_fd.load();
  char c = 's';
  if (fd >= 0) (void)!write(fd, &c, 1);
}

/* The address as a browser takes it: a wildcard bind is reached on loopback, IPv6 in brackets. */
std::string url_host(const std::string& bind) {
  std::string shown = bind == "0.0.0.0" || bind == "::" ? "127.0.0.1" : bind;
  if (shown.find(':') != std::string::npos) shown = "[" + shown + "]";
  return shown;
}

/* Ctrl-C reaches whichever thread the kernel picks (libraries start threads of their
   own), so the handler only writes to a pipe and one thread acts on it. A shell
   starts background commands with SIGINT ignored; the handler undoes that. */
class StopSignals {
 public:
  StopSignals() {
    if (pipe(fds_) != 0) {
      fds_[0] = fds_[1] = -1;
      return;
    }
    stop_pipe_fd = fds_[1];
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &old_int_);
    sigaction(SIGTERM, &action, &old_term_);
  }
  ~StopSignals() {
    if (fds_[0] < 0) return;
    sigaction(SIGINT, &old_int_, nullptr);
    sigaction(SIGTERM, &old_term_, nullptr);
    stop_pipe_fd = -1;
    close(fds_[0]);
    close(fds_[1]);
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;
  bool ok() const { return fds_[0] >= 0; }
  /* blocks until a signal came or wake() */
  void wait() const {
    char c = 0;
    while (read(fds_[0], &c, 1) < 0 && errno == EINTR) {
    }
  }
  static void wake() { on_stop_signal(0); }

 private:
  int fds_[2];
  struct sigaction old_int_ {
  }, old_term_{};
};

/* "12:04:31 " in local time, for a line in the terminal */
std::string clock_text() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%H:%M:%S ", &local);
  return text;
}

}  // namespace

int serve_command(const ServeOptions& given, std::ostream& out, std::ostream& err) {
  StopSignals signals;
  if (!signals.ok()) {
    err << "morvaltine-bench: cannot make a pipe\n";
    return 2;
  }
  ServeOptions options = given;
  std::mutex out_mutex;
  /* each load of the module and each failure, one line with the time */
  options.on_module = [&out, &out_mutex](const std::string& line) {
    std::lock_guard lock(out_mutex);
    out << clock_text() << line << std::endl;
  };
  serve::PreviewServer server(options);
  const std::string where = options.bind + ":" + std::to_string(options.port);
  if (!server.bind(options.port)) {
    if (errno == EADDRINUSE)
      err << "morvaltine-bench: port " << options.port
          << " is in use (another preview?): try --port 0, or make preview PORT=N\n";
    else
      err << "morvaltine-bench: cannot listen on " << where << ": " << std::strerror(errno) << "\n";
    return 2;
  }
  std::string why;
  if (!server.start(why)) {
    err << "morvaltine-bench: cannot serve on " << where << ": " << why << "\n";
    return 2;
  }
  out << "Morvaltine preview: http://" << url_host(options.bind) << ":" << server.port() << "/" << std::endl;
  std::thread waiter([&] {
    signals.wait();
    /* whatever the module does: its child is ended, no wait on it goes on */
    stop_children();
    server.stop();
  });
  server.run();
  StopSignals::wake(); /* wakes the waiter when the server ended by itself */
  waiter.join();
  std::lock_guard lock(out_mutex);
  out << "Morvaltine preview stopped" << std::endl;
  return 0;
}

}  // namespace bench
