/*
** The child process behind a remote source: started with its pipes in a process
** group of its own, the call record in a file both map, every wait bounded, its
** output passed on a line at a time, and ended; how it ended read from the record.
*/
#include "bench/cli/child_source.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include "bench/base/error.h"
#include "bench/cli/wine_source.h"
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

constexpr size_t kOutputBytesPerLook = 256 * 1024;

/* The call record in a file of its own, mapped here and in the child: what the
   child was calling survives however it ends. The file goes once the child has it. */
class SharedRecord {
 public:
  SharedRecord() {
    std::error_code ec;
    std::string dir = std::filesystem::is_directory("/dev/shm", ec) && access("/dev/shm", W_OK) == 0
                          ? std::string("/dev/shm")
                          : std::filesystem::temp_directory_path(ec).string();
    std::string name = dir + "/morvaltine-record-XXXXXX";
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return;
    void* memory = MAP_FAILED;
    if (ftruncate(fd, sizeof(CallRecord)) == 0)
      memory = mmap(nullptr, sizeof(CallRecord), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (memory == MAP_FAILED) {
      unlink(name.c_str());
      return;
    }
    record_ = new (memory) CallRecord();
    path_ = name;
  }
  ~SharedRecord() {
    forget_file();
    if (record_ != nullptr) munmap(record_, sizeof(CallRecord));
  }
  SharedRecord(const SharedRecord&) = delete;
  SharedRecord& operator=(const SharedRecord&) = delete;

  const std::string& path() const { return path_; }
  void forget_file() {
    if (!path_.empty()) unlink(path_.c_str());
    path_.clear();
  }
  /* The child's record, once it mapped it; a copy, the child being gone or stopped. */
  const CallRecord* read() {
    if (record_ == nullptr || record_->attached != kRecordAttached) return nullptr;
    std::memcpy(static_cast<void*>(&copy_), record_, sizeof copy_);
    return &copy_;
  }

 private:
  CallRecord* record_ = nullptr;
  CallRecord copy_;
  std::string path_;
};

std::string signal_name(int signal) {
  char name[32];
  return std::string(name, signal_text(signal, name, sizeof name));
}

class ChildProcess {
 public:
  ChildProcess(const ChildCommand& command, std::function<void(const std::string&)> output)
      : what_(command.what), start_(command.start_timeout), output_(std::move(output)) {
    cancel_fd();
    std::vector<std::string> argv = command.argv;
    if (!record_.path().empty()) {
      argv.push_back("--record");
      argv.push_back(command.windows ? wine_path(record_.path()) : record_.path());
    }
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
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : command.env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    int rc = posix_spawn(&pid_, argv[0].c_str(), &actions, &attr, args.data(), envp.data());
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
        record_.forget_file(); /* mapped by the child by now, or never */
        end_call();
        return line;
      }
      keep_message(line);
    }
  }

  std::string exchange(const std::string& request) {
    if (failure_) throw *failure_;
    const auto deadline = Clock::now() + kModuleCallTimeout + kChildGrace;
    write_line(request + "\n", deadline);
    std::string reply = read_line(deadline, kModuleCallTimeout);
    /* the module's output of this call came before its reply: where the poll that
       brought the reply found none waiting, there is none to look for */
    if (!errors_quiet_) read_errors();
    end_call(false);
    return reply;
  }

 private:
  /* Ends the child (a hung one at once) and throws how it ended: the crash the
     shared record shows where the child was calling the module, else `why`. */
  [[noreturn]] void fail(std::string why, bool hung) {
    if (hung && pid_ > 0) kill(-pid_, SIGKILL);
    int status = 0;
    const bool reaped = reap(status);
    read_errors();
    end_call();
    std::string messages;
    for (const std::string& line : tail_) messages += (messages.empty() ? "" : " | ") + line;
    std::optional<ModuleCrash> crash;
    const CallRecord* r = record_.read();
    if (r != nullptr && r->ended != CrashKind::none)
      crash = crash_of(*r, r->ended, r->code);
    else if (r != nullptr && r->active != 0 && !stopping() && hung)
      crash = crash_of(*r, CrashKind::hang, static_cast<int>(kModuleCallTimeout.count()));
    else if (r != nullptr && r->active != 0 && !stopping() && reaped && WIFEXITED(status))
      crash = crash_of(*r, CrashKind::exit, WEXITSTATUS(status));
    else if (r != nullptr && r->active != 0 && !stopping() && reaped && WIFSIGNALED(status))
      crash = crash_of(*r, CrashKind::signal, WTERMSIG(status));
    stop();
    if (crash) {
      failure_.emplace(*crash, messages);
      throw *failure_;
    }
    /* killed here, as the message says; else how it ended */
    const std::string headline = why + (hung || !reaped ? "" : exit_note(status));
    /* a child that could not load its module says why on standard error: that is
       the error, as the bench says it when it runs the module itself */
    if (starting_) throw BenchError(headline + (messages.empty() ? "" : ": " + messages), 2);
    failure_.emplace(headline, messages);
    throw *failure_;
  }

  /* A line of the child's output: passed on, and kept for the message when it ends. */
  void keep_message(std::string line) {
    if (line.size() > kMaxOutputLine) line = line.substr(0, kMaxOutputLine) + "...";
    line = printable(line);
    if (++lines_this_call_ <= kOutputLinesPerCall) {
      if (output_) output_(line);
    } else {
      ++lines_held_back_;
    }
    tail_.push_back(std::move(line));
    while (tail_.size() > kChildMessageLines) tail_.pop_front();
  }

  /* A call is over: the lines past the bound said as one. */
  void end_call(bool look = true) {
    if (look) read_errors();
    if (lines_held_back_ > 0 && output_)
      output_("... " + std::to_string(lines_held_back_) + " more line(s) of the module's output not shown");
    lines_this_call_ = lines_held_back_ = 0;
  }

  /* What the child wrote to standard error so far, into the kept lines; at most
     kOutputBytesPerLook at a time, so that a thread of the module's that writes
     without end cannot hold the bench here. */
  void read_errors() {
    char chunk[4096];
    for (size_t taken = 0; errors_ >= 0 && taken < kOutputBytesPerLook; taken += sizeof chunk) {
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
      if (partial_.size() > kMaxOutputLine) {
        keep_message(partial_);
        partial_.clear();
      }
    }
    if (errors_ < 0 && !partial_.empty()) {
      keep_message(partial_); /* the last line, without its newline */
      partial_.clear();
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
    errors_quiet_ = false;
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
      errors_quiet_ = errors_ >= 0 && p[2].revents == 0;
      if (errors_ >= 0 && p[2].revents != 0) read_errors();
      if (p[0].revents == 0) continue;
      char chunk[65536];
      ssize_t n = read(from_child_, chunk, sizeof chunk);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) fail(what_ + " has stopped", false);
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

  /* Reaps the child, once it has ended; true with its status. */
  bool reap(int& status) {
    if (pid_ <= 0) return false;
    if (!reaped_by(pid_, Clock::now() + std::chrono::seconds(1), status)) return false;
    pid_ = -1;
    return true;
  }

  static std::string exit_note(int status) {
    if (WIFEXITED(status)) return " (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
    if (WIFSIGNALED(status)) return " (killed by " + signal_name(WTERMSIG(status)) + ")";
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
  std::optional<ModuleStopped> failure_;
  bool starting_ = false;
  bool errors_quiet_ = false; /* the last poll of read_line found no output waiting */
  std::function<void(const std::string&)> output_;
  size_t lines_this_call_ = 0, lines_held_back_ = 0;
  SharedRecord record_;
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
  auto output = command.output;
  if (!output) output = [&log](const std::string& line) { log.push_back("module: " + line); };
  return std::make_unique<ChildSource>(std::make_unique<ChildProcess>(command, std::move(output)), variables,
                                       log);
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
