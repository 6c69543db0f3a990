/*
** The child process behind a remote source: started with three pipes in a process
** group of its own, every wait bounded, its standard error kept, and ended.
*/
#include "bench/cli/child_source.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

#include "bench/base/error.h"
#include "bench/core/frame_source.h"
#include "bench/core/remote_source.h"

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

/* Readable once the bench is stopping: every child's wait watches it. One
   descriptor, not a pipe's two: the bench runs with few to spare under a low limit. */
int cancel_event = -1;
std::atomic<bool> cancelled{false};
std::once_flag cancel_once;

int cancel_fd() {
  std::call_once(cancel_once, [] { cancel_event = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); });
  return cancel_event;
}

/* Waits for `pid` until `deadline`; true with its status once it ended. */
bool reaped_by(pid_t pid, Clock::time_point deadline, int& status) {
  pid_t r = 0;
  while ((r = waitpid(pid, &status, WNOHANG)) == 0 && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return r == pid;
}

int remaining_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<int64_t>(left, INT32_MAX));
}

std::string seconds(std::chrono::seconds s) { return std::to_string(s.count()) + " s"; }

constexpr const char* kOwnPrefix = "morvaltine-bench: ";
constexpr size_t kMaxMessageLine = 400;

class ChildProcess {
 public:
  explicit ChildProcess(const ChildCommand& command) : what_(command.what), start_(command.start_timeout) {
    cancel_fd();
    /* the child's input and output: one socket for both where the child takes one
       (fewer descriptors for a bench run under a low limit), else two pipes */
    int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
    auto close_all = [&] {
      for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
        if (fd >= 0) close(fd);
    };
    bool made = command.one_socket ? socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) == 0
                                   : pipe2(in, O_CLOEXEC) == 0 && pipe2(out, O_CLOEXEC) == 0;
    if (!made || pipe2(err, O_CLOEXEC) != 0) {
      const int error = errno;
      close_all();
      throw BenchError("cannot make a pipe: " + std::string(std::strerror(error)));
    }
    /* a socket's parent end is in[1] for both ways; the child's in[0] for both */
    if (command.one_socket) {
      out[0] = in[1];
      out[1] = in[0];
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    /* nothing else of the bench's (the preview's listening socket) stays open in the child */
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int s : {SIGINT, SIGTERM, SIGPIPE, SIGHUP}) sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    /* a group of its own: a Ctrl-C at the terminal reaches the bench, which ends the
       child itself, and a kill reaches Wine's processes for it too */
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    std::vector<char*> args, envp;
    for (const std::string& a : command.argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : command.env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    int rc = posix_spawn(&pid_, command.argv[0].c_str(), &actions, &attr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    close(in[0]);
    if (out[1] != in[0]) close(out[1]);
    close(err[1]);
    to_child_ = in[1];
    from_child_ = out[0];
    errors_ = err[0];
    if (rc != 0) {
      pid_ = -1;
      close_fds();
      throw BenchError("cannot start " + command.argv[0] + ": " + std::strerror(rc));
    }
    fcntl(to_child_, F_SETFL, fcntl(to_child_, F_GETFL) | O_NONBLOCK);
    fcntl(errors_, F_SETFL, fcntl(errors_, F_GETFL) | O_NONBLOCK);
  }

  ~ChildProcess() { stop(); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  /* Its first line of JSON; lines before it (Wine's own notices) are kept as messages. */
  std::string hello() {
    starting_ = true;
    const auto deadline = Clock::now() + start_;
    while (true) {
      std::string line = read_line(deadline, start_);
      if (!line.empty() && line[0] == '{') {
        starting_ = false;
        return line;
      }
      keep_message(line);
    }
  }

  std::string exchange(const std::string& request) {
    if (!failure_.empty()) throw ModuleStopped(failure_, "");
    const auto deadline = Clock::now() + kModuleCallTimeout + kChildGrace;
    write_line(request + "\n", deadline);
    return read_line(deadline, kModuleCallTimeout);
  }

 private:
  /* Ends the child (a hung one at once) and throws how it ended: the child's own
     last line about the module where it wrote one, else `why`. */
  [[noreturn]] void fail(std::string why, bool hung) {
    if (hung && pid_ > 0) kill(-pid_, SIGKILL);
    std::string status = exit_note();
    if (hung) status.clear(); /* killed here, as the message says */
    read_errors();
    std::string headline, messages;
    for (const std::string& line : tail_) {
      if (line.rfind(std::string(kOwnPrefix) + "the module ", 0) == 0)
        headline = line.substr(std::strlen(kOwnPrefix));
      else
        messages += (messages.empty() ? "" : " | ") + line;
    }
    if (headline.empty()) headline = why + status;
    failure_ = headline;
    stop();
    /* a child that could not load its module says why on standard error: that is
       the error, as the bench says it when it runs the module itself */
    if (starting_ && headline.rfind("the module ", 0) != 0)
      throw BenchError(headline + (messages.empty() ? "" : ": " + messages), 2);
    throw ModuleStopped(headline, messages);
  }

  void keep_message(std::string line) {
    if (line.size() > kMaxMessageLine) line = line.substr(0, kMaxMessageLine) + "...";
    tail_.push_back(printable(line));
    while (tail_.size() > kChildMessageLines) tail_.pop_front();
  }

  /* What the child wrote to standard error so far, into the kept lines. */
  void read_errors() {
    char chunk[4096];
    while (errors_ >= 0) {
      ssize_t n = read(errors_, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break; /* EAGAIN: nothing more now */
      if (n == 0) {
        close(errors_);
        errors_ = -1;
        break;
      }
      partial_.append(chunk, static_cast<size_t>(n));
      for (size_t nl; (nl = partial_.find('\n')) != std::string::npos; partial_.erase(0, nl + 1)) {
        std::string line = partial_.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) keep_message(line);
      }
      if (partial_.size() > kMaxMessageLine) {
        keep_message(partial_);
        partial_.clear();
      }
    }
  }

  bool stopping() const { return cancelled.load(); }

  void write_line(std::string_view data, Clock::time_point deadline) {
    /* a child that is gone makes the write fail with EPIPE: a socket is told not to
       raise SIGPIPE; for a pipe the signal is held back and taken, so the bench
       carries on to say so */
    const bool socket = to_child_ == from_child_;
    sigset_t pipe_signal, old;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    if (!socket) pthread_sigmask(SIG_BLOCK, &pipe_signal, &old);
    int error = 0;
    while (!data.empty() && error == 0) {
      ssize_t n = socket ? send(to_child_, data.data(), data.size(), MSG_NOSIGNAL)
                         : write(to_child_, data.data(), data.size());
      if (n > 0) {
        data.remove_prefix(static_cast<size_t>(n));
      } else if (errno == EAGAIN) {
        pollfd p[2] = {{to_child_, POLLOUT, 0}, {cancel_fd(), POLLIN, 0}};
        if (poll(p, 2, remaining_ms(deadline)) == 0) error = ETIMEDOUT;
        if (stopping()) error = ECANCELED;
      } else if (errno != EINTR) {
        error = errno;
      }
    }
    if (!socket) {
      if (error == EPIPE) {
        timespec zero{0, 0};
        sigtimedwait(&pipe_signal, nullptr, &zero);
      }
      pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
    if (error == ECANCELED) fail("the bench is stopping: " + what_ + " was ended", true);
    if (error == ETIMEDOUT)
      fail(what_ + " took no request for " + seconds(kModuleCallTimeout) + ": ended it", true);
    if (error != 0) fail(what_ + " has stopped", false);
  }

  std::string read_line(Clock::time_point deadline, std::chrono::seconds bound) {
    while (true) {
      if (size_t nl = buffer_.find('\n', scanned_); nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        scanned_ = 0;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
      }
      scanned_ = buffer_.size();
      if (buffer_.size() > kMaxReplyBytes)
        fail(what_ + " sent a line longer than " + std::to_string(kMaxReplyBytes) + " bytes: ended it", true);
      pollfd p[3] = {{from_child_, POLLIN, 0}, {cancel_fd(), POLLIN, 0}, {errors_, POLLIN, 0}};
      int ready = poll(p, errors_ >= 0 ? 3 : 2, remaining_ms(deadline));
      if (ready < 0 && errno == EINTR) continue;
      if (stopping()) fail("the bench is stopping: " + what_ + " was ended", true);
      if (ready == 0) fail(what_ + " did not answer within " + seconds(bound) + ": ended it", true);
      if (errors_ >= 0 && p[2].revents != 0) read_errors();
      if (p[0].revents == 0) continue;
      char chunk[65536];
      ssize_t n = read(from_child_, chunk, sizeof chunk);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) fail(what_ + " has stopped", false);
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

  /* How the child ended, once it has: reaped here. */
  std::string exit_note() {
    if (pid_ <= 0) return "";
    int status = 0;
    if (!reaped_by(pid_, Clock::now() + std::chrono::seconds(1), status)) return "";
    pid_ = -1;
    if (WIFEXITED(status)) return " (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
    if (WIFSIGNALED(status)) {
      const char* name = sigabbrev_np(WTERMSIG(status));
      return " (killed by " +
             (name != nullptr ? "SIG" + std::string(name) : "signal " + std::to_string(WTERMSIG(status))) +
             ")";
    }
    return "";
  }

  void close_fds() {
    if (from_child_ == to_child_) from_child_ = -1; /* one socket */
    for (int* fd : {&to_child_, &from_child_, &errors_}) {
      if (*fd >= 0) close(*fd);
      *fd = -1;
    }
  }

  /* Its input closed, it ends by itself; one that does not, or any while the bench
     stops, is killed. */
  void stop() {
    if (to_child_ >= 0 && to_child_ == from_child_)
      shutdown(to_child_, SHUT_WR);
    else if (to_child_ >= 0)
      close(to_child_);
    if (to_child_ != from_child_) to_child_ = -1;
    if (pid_ > 0) {
      int status = 0;
      if (stopping() || !reaped_by(pid_, Clock::now() + kChildStopTimeout, status)) {
        kill(-pid_, SIGKILL);
        waitpid(pid_, &status, 0);
      }
      pid_ = -1;
    }
    close_fds();
  }

  std::string what_;
  std::chrono::seconds start_;
  pid_t pid_ = -1;
  int to_child_ = -1, from_child_ = -1, errors_ = -1;
  std::string buffer_;
  size_t scanned_ = 0;
  std::string partial_;
  std::deque<std::string> tail_;
  std::string failure_;
  bool starting_ = false;
};

/* The remote source with the child it talks to: the child lives as long as the source. */
class ChildSource : public GaugeSource {
 public:
  ChildSource(std::unique_ptr<ChildProcess> child, VariableStore& variables, std::vector<std::string>& log)
      : child_(std::move(child)),
        remote_(
            child_->hello(), [this](const std::string& r) { return child_->exchange(r); }, variables, log) {}
  void run_frame() override { remote_.run_frame(); }
  ClickResult click(int x, int y, MouseButton b, int repeats) override {
    return remote_.click(x, y, b, repeats);
  }
  void notify(uint32_t n) override { remote_.notify(n); }
  const Frame& frame() const override { return remote_.frame(); }
  std::vector<MouseArea> mouse_areas() const override { return remote_.mouse_areas(); }
  std::pair<size_t, size_t> trim_record(size_t keep) override { return remote_.trim_record(keep); }
  std::map<uint32_t, std::vector<uint8_t>> bitmaps() const override { return remote_.bitmaps(); }

 private:
  std::unique_ptr<ChildProcess> child_;
  RemoteSource remote_;
};

}  // namespace

std::unique_ptr<GaugeSource> open_child_source(const ChildCommand& command, VariableStore& variables,
                                               std::vector<std::string>& log) {
  return std::make_unique<ChildSource>(std::make_unique<ChildProcess>(command), variables, log);
}

void stop_children() {
  const int fd = cancel_fd();
  cancelled = true;
  const uint64_t one = 1;
  if (fd >= 0) (void)!write(fd, &one, sizeof one);
}

std::vector<std::string> native_child_command(const std::string& bench_executable,
                                              const std::string& module) {
  std::error_code ec;
  std::string absolute = std::filesystem::absolute(module, ec).lexically_normal().string();
  return {bench_executable, "--module", absolute, kFrameSourceCommand};
}

std::string own_executable() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : path.string();
}

}  // namespace bench
