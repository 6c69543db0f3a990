/*
** Running the Windows bench under Wine as the native bench's frame source: the
** child process, its pipes, and waits that end.
*/
#include "bench/cli/wine_source.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "bench/base/error.h"
#include "bench/core/frame_source.h"
#include "bench/core/session.h"
#include "bench/load/files.h"

extern char** environ;

namespace bench {

namespace {

constexpr const char* kWindowsBench = "morvaltine-bench.exe";
/* e_lfanew lies in the DOS header at this offset; a PE header is looked for no
   further into the file than kMaxPeHeaderOffset (real images keep it in the first
   kilobytes; the loader reads at most this much of a file that is none). */
constexpr size_t kLfanewOffset = 0x3C;
constexpr size_t kMaxPeHeaderOffset = 64 * 1024;

const char* const kInstallWine =
    "install it with `sudo dpkg --add-architecture i386 && sudo apt-get update && sudo apt-get install wine "
    "wine32`, or run `make test`, whose install step does that";

std::string find_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path != nullptr ? path : "";
  while (true) {
    size_t colon = rest.find(':');
    std::string dir(rest.substr(0, colon));
    if (!dir.empty()) {
      std::string candidate = dir + "/" + name;
      if (access(candidate.c_str(), X_OK) == 0 && not_a_regular_file(candidate).empty()) return candidate;
    }
    if (colon == std::string_view::npos) return "";
    rest.remove_prefix(colon + 1);
  }
}

using Clock = std::chrono::steady_clock;

/* Waits for `pid` until `deadline`; true with its status once it ended, false when it
   still runs then. */
bool reaped_by(pid_t pid, Clock::time_point deadline, int& status) {
  pid_t r = 0;
  while ((r = waitpid(pid, &status, WNOHANG)) == 0 && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return r == pid;
}

/* Waits for `pid` until `deadline`, then kills its group (Wine's processes for the
   child) and reaps it; true when it ended by itself. */
bool reaped_or_killed(pid_t pid, Clock::time_point deadline, int& status) {
  if (reaped_by(pid, deadline, status)) return true;
  kill(-pid, SIGKILL);
  waitpid(pid, &status, 0);
  return false;
}

int remaining_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<int64_t>(left, INT32_MAX));
}

/* The child: the Windows bench under Wine, in a process group of its own so that a
   Ctrl-C at the terminal reaches the bench, which then stops the child itself. */
class WineChild {
 public:
  WineChild(const std::vector<std::string>& argv, const std::vector<std::string>& env, std::string what)
      : what_(std::move(what)) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0)
      throw BenchError("cannot make a pipe: " + std::string(std::strerror(errno)));
    if (pipe2(out, O_CLOEXEC) != 0) {
      close(in[0]);
      close(in[1]);
      throw BenchError("cannot make a pipe: " + std::string(std::strerror(errno)));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    /* nothing else of the bench's (the preview's listening socket) stays open in Wine */
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int s : {SIGINT, SIGTERM, SIGPIPE, SIGHUP}) sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    int rc = posix_spawn(&pid_, argv[0].c_str(), &actions, &attr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    close(in[0]);
    close(out[1]);
    to_child_ = in[1];
    from_child_ = out[0];
    if (rc != 0) {
      pid_ = -1;
      close_fds();
      throw BenchError("cannot start " + argv[0] + ": " + std::strerror(rc));
    }
    fcntl(to_child_, F_SETFL, fcntl(to_child_, F_GETFL) | O_NONBLOCK);
  }

  ~WineChild() { stop(); }
  WineChild(const WineChild&) = delete;
  WineChild& operator=(const WineChild&) = delete;

  /* Its first line of JSON; lines before it (Wine's own notices) go to standard error. */
  std::string hello() {
    const auto deadline = Clock::now() + kSourceStartTimeout;
    while (true) {
      std::string line = read_line(deadline, kSourceStartTimeout);
      if (!line.empty() && line[0] == '{') return line;
      std::cerr << printable(line) << "\n";
    }
  }

  std::string exchange(const std::string& request) {
    if (!failure_.empty()) throw BenchError(failure_);
    const auto deadline = Clock::now() + kSourceRequestTimeout;
    write_line(request + "\n", deadline);
    return read_line(deadline, kSourceRequestTimeout);
  }

 private:
  /* A hung child is killed at once; one that has ended is only reaped. */
  [[noreturn]] void fail(const std::string& why, bool hung = false) {
    failure_ = why;
    if (hung && pid_ > 0) kill(-pid_, SIGKILL);
    stop();
    throw BenchError(failure_);
  }

  void write_line(std::string_view data, Clock::time_point deadline) {
    /* a child that is gone makes the write fail with EPIPE; its SIGPIPE is held
       back and taken, so the bench carries on to say so */
    sigset_t pipe_signal, old;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &old);
    int error = 0;
    while (!data.empty() && error == 0) {
      ssize_t n = write(to_child_, data.data(), data.size());
      if (n > 0) {
        data.remove_prefix(static_cast<size_t>(n));
      } else if (errno == EAGAIN) {
        pollfd p{to_child_, POLLOUT, 0};
        if (poll(&p, 1, remaining_ms(deadline)) == 0) error = ETIMEDOUT;
      } else if (errno != EINTR) {
        error = errno;
      }
    }
    if (error == EPIPE) {
      timespec zero{0, 0};
      sigtimedwait(&pipe_signal, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (error == ETIMEDOUT)
      fail(what_ + " took no request for " + seconds(kSourceRequestTimeout) + ": stopped it", true);
    if (error != 0) fail(what_ + " has stopped" + exit_note());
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
        fail(what_ + " sent a line longer than " + std::to_string(kMaxReplyBytes) + " bytes: stopped it",
             true);
      pollfd p{from_child_, POLLIN, 0};
      int ready = poll(&p, 1, remaining_ms(deadline));
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0) fail(what_ + " did not answer within " + seconds(bound) + ": stopped it", true);
      char chunk[65536];
      ssize_t n = read(from_child_, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) fail(what_ + " has stopped" + exit_note() + "; its messages, if any, are above");
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

  static std::string seconds(std::chrono::seconds s) { return std::to_string(s.count()) + " s"; }

  /* How the child ended, once it has: reaped here. */
  std::string exit_note() {
    if (pid_ <= 0) return "";
    int status = 0;
    if (!reaped_by(pid_, Clock::now() + std::chrono::seconds(1), status)) return "";
    pid_ = -1;
    if (WIFEXITED(status)) return " (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
    if (WIFSIGNALED(status)) return " (killed by signal " + std::to_string(WTERMSIG(status)) + ")";
    return "";
  }

  void close_fds() {
    if (to_child_ >= 0) close(to_child_);
    if (from_child_ >= 0) close(from_child_);
    to_child_ = from_child_ = -1;
  }

  /* Its input closed, it ends by itself; one that does not is killed. */
  void stop() {
    if (to_child_ >= 0) close(to_child_);
    to_child_ = -1;
    if (pid_ > 0) {
      int status = 0;
      reaped_or_killed(pid_, Clock::now() + kSourceStopTimeout, status);
      pid_ = -1;
    }
    close_fds();
  }

  std::string what_;
  pid_t pid_ = -1;
  int to_child_ = -1, from_child_ = -1;
  std::string buffer_;
  size_t scanned_ = 0;
  std::string failure_;
};

/* The remote source with the child it talks to: the child lives as long as the source. */
class WineSource : public GaugeSource {
 public:
  WineSource(std::unique_ptr<WineChild> child, VariableStore& variables, std::vector<std::string>& log)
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
  std::unique_ptr<WineChild> child_;
  RemoteSource remote_;
};

}  // namespace

bool is_pe_image(std::string_view head) {
  if (head.size() < kLfanewOffset + 4 || head[0] != 'M' || head[1] != 'Z') return false;
  uint32_t offset = 0;
  for (int i = 3; i >= 0; --i)
    offset = offset << 8 | static_cast<unsigned char>(head[kLfanewOffset + static_cast<size_t>(i)]);
  if (offset > head.size() || head.size() - offset < 4) return false;
  return head.substr(offset, 4) == std::string_view("PE\0\0", 4);
}

bool is_pe_file(const std::string& path) {
  if (!not_a_regular_file(path).empty()) return false;
  std::ifstream in(path, std::ios::binary);
  std::string head(kMaxPeHeaderOffset + 4, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(in.gcount()));
  return is_pe_image(head);
}

std::vector<std::string> windows_bench_candidates(const WineSourceOptions& options,
                                                  const std::string& module) {
  if (!options.windows_bench.empty()) return {options.windows_bench};
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<std::string> out;
  out.push_back((fs::absolute(module, ec).parent_path() / kWindowsBench).lexically_normal().string());
  if (!options.native_bench.empty()) {
    fs::path here = fs::absolute(options.native_bench, ec).parent_path();
    std::string near = (here / ".." / ".." / "win32" / "bin" / kWindowsBench).lexically_normal().string();
    if (near != out.front()) out.push_back(near);
  }
  return out;
}

std::string wine_path(std::string_view path) {
  std::string out = "Z:";
  for (char c : path) out += c == '/' ? '\\' : c;
  return out;
}

std::vector<std::string> wine_environment(const std::vector<std::string>& environment) {
  std::vector<std::string> out;
  bool debug = false;
  std::string overrides;
  for (const std::string& e : environment) {
    if (e.rfind("WINEDEBUG=", 0) == 0) debug = true;
    if (e.rfind("WINEDLLOVERRIDES=", 0) == 0) {
      overrides = e.substr(std::strlen("WINEDLLOVERRIDES="));
      continue;
    }
    out.push_back(e);
  }
  if (!debug) out.push_back("WINEDEBUG=-all");
  out.push_back("WINEDLLOVERRIDES=" + (overrides.empty() ? "" : overrides + ";") + "winedbg.exe=d");
  return out;
}

std::vector<std::string> wine_command(const std::string& wine, const std::string& windows_bench,
                                      const std::string& module, X87Mode x87,
                                      const std::vector<std::string>& command) {
  std::vector<std::string> argv = {wine, windows_bench, "--module", wine_path(module)};
  argv.push_back("--x87");
  argv.push_back(x87_mode_text(x87));
  if (command.empty()) argv.push_back(kFrameSourceCommand);
  argv.insert(argv.end(), command.begin(), command.end());
  return argv;
}

namespace {

struct WineLaunch {
  std::vector<std::string> argv, env;
  std::string what; /* the Windows bench, for messages */
};

/* Wine, the Windows bench, and the child's command line and environment. */
WineLaunch find_wine(const WineSourceOptions& options, const std::string& module, X87Mode x87,
                     const std::vector<std::string>& command) {
  namespace fs = std::filesystem;
  const std::string shown = printable(module);
  std::string wine = find_on_path("wine");
  if (wine.empty())
    throw BenchError(
        shown +
        " is a Windows module, which this bench runs in the Windows bench under Wine, and Wine is not "
        "installed (no wine on PATH): " +
        kInstallWine + "; or give the bench the native module (build/native/bin/Morvaltine.so)");
  std::string bench;
  std::string looked;
  for (const std::string& c : windows_bench_candidates(options, module)) {
    if (not_a_regular_file(c).empty()) {
      bench = c;
      break;
    }
    looked += (looked.empty() ? "" : ", ") + printable(c);
  }
  if (bench.empty())
    throw BenchError(
        shown + " is a Windows module, which this bench runs in the Windows bench under Wine; no " +
        "Windows bench at " + looked + " (build it with `make win32`, or name it with --windows-bench)");
  std::error_code ec;
  std::string absolute_module = fs::absolute(module, ec).lexically_normal().string();
  std::string absolute_bench = fs::absolute(bench, ec).lexically_normal().string();
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) env.emplace_back(*e);
  return {wine_command(wine, absolute_bench, absolute_module, x87, command), wine_environment(env),
          "the Windows bench (" + printable(absolute_bench) + " under Wine)"};
}

}  // namespace

std::unique_ptr<GaugeSource> open_wine_source(const WineSourceOptions& options, const std::string& module,
                                              X87Mode x87, VariableStore& variables,
                                              std::vector<std::string>& log) {
  WineLaunch launch = find_wine(options, module, x87, {});
  auto child = std::make_unique<WineChild>(launch.argv, launch.env, launch.what);
  return std::make_unique<WineSource>(std::move(child), variables, log);
}

int run_windows_bench(const WineSourceOptions& options, const std::string& module, X87Mode x87,
                      const std::vector<std::string>& command) {
  WineLaunch launch = find_wine(options, module, x87, command);
  std::vector<char*> args, envp;
  for (const std::string& a : launch.argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& e : launch.env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setpgroup(&attr, 0); /* its own group, so that a hung one is killed whole */
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, args[0], nullptr, &attr, args.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  if (rc != 0) throw BenchError("cannot start " + launch.argv[0] + ": " + std::strerror(rc));
  int status = 0;
  if (!reaped_or_killed(pid, Clock::now() + kSourceStartTimeout, status))
    throw BenchError(launch.what + " did not finish within " + std::to_string(kSourceStartTimeout.count()) +
                     " s: stopped it");
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  throw BenchError(launch.what + " was killed by signal " + std::to_string(WTERMSIG(status)));
}

SessionOpener wine_session_opener(WineSourceOptions options) {
  return [options = std::move(options)](const std::string& module, X87Mode x87) -> std::unique_ptr<Session> {
    if (!is_pe_file(module)) return std::make_unique<Session>(module, "Morvaltine", x87);
    return std::make_unique<Session>([&](VariableStore& variables, std::vector<std::string>& log) {
      return open_wine_source(options, module, x87, variables, log);
    });
  };
}

}  // namespace bench
