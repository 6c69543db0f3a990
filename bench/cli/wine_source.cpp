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
#include "bench/cli/child_source.h"
#include "bench/core/call_record.h"
#include "bench/core/frame_source.h"
#include "bench/core/session.h"
#include "bench/load/files.h"

// Tells a Windows module from a native one by its PE header, and runs the Windows one through a
// Windows build of the bench started under Wine. Both ways into Wine share one preparation step,
// which finds wine on PATH, picks the bench executable and builds the argument list and
// environment. From there the child either becomes a frame source that a session draws from, or
// runs one bench command to its end and hands back its exit status. The two session openers at the
// end choose between Wine and native for each module they are given.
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

// Returns the first match in PATH order, or an empty string when PATH is unset or holds none.
// Empty PATH entries are skipped, so the current directory is not searched through them.
std::string find_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path != nullptr ? path : "";
  while (true) {
    size_t colon = rest.find(':');
    std::string dir(rest.substr(0, colon));
    if (!dir.empty()) {
      std::string candidate = dir + "/" + name;
      // A directory passes the X_OK test too, so the file type is checked as well.
      if (access(candidate.c_str(), X_OK) == 0 && not_a_regular_file(candidate).empty()) return candidate;
    }
    if (colon == std::string_view::npos) return "";
    rest.remove_prefix(colon + 1);
  }
}

using Clock = std::chrono::steady_clock;

/* Waits for `pid` until `deadline`, then kills its group (Wine's processes for the
   child) and reaps it; true when it ended by itself. */
bool reaped_or_killed(pid_t pid, Clock::time_point deadline, int& status) {
  pid_t r = 0;
  // waitpid with WNOHANG gives 0 while the child still runs, so this polls every 5 ms. The child
  // is asked before the clock, so one that has already ended counts as finished even when the
  // deadline is past.
  while ((r = waitpid(pid, &status, WNOHANG)) == 0 && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (r == pid) return true;
  // The negative pid addresses a process group, so the child must have been started as the leader
  // of its own. The blocking waitpid after it leaves no zombie.
  kill(-pid, SIGKILL);
  waitpid(pid, &status, 0);
  return false;
}

}  // namespace

bool is_pe_image(std::string_view head) {
  // 0x3C + 4 = 64 bytes are needed before the offset field can be read whole.
  if (head.size() < kLfanewOffset + 4 || head[0] != 'M' || head[1] != 'Z') return false;
  uint32_t offset = 0;
  // The field is little-endian, so it is put together from its last byte down: 80 00 00 00 gives
  // 0x80. The cast to unsigned char keeps bytes of 0x80 and up from being sign-extended.
  for (int i = 3; i >= 0; --i)
    offset = offset << 8 | static_cast<unsigned char>(head[kLfanewOffset + static_cast<size_t>(i)]);
  // Comparing the offset with the size first keeps the subtraction from wrapping below zero. An
  // offset of 128 needs a head of at least 132 bytes.
  if (offset > head.size() || head.size() - offset < 4) return false;
  // The length is given because a plain literal would end at its first NUL and compare as two
  // characters.
  return head.substr(offset, 4) == std::string_view("PE\0\0", 4);
}

bool is_pe_file(const std::string& path) {
  // Checked before opening, since opening a FIFO would block until a writer came.
  if (!not_a_regular_file(path).empty()) return false;
  std::ifstream in(path, std::ios::binary);
  // The 4 extra bytes let a signature that starts exactly at the 64 KiB limit still be read.
  std::string head(kMaxPeHeaderOffset + 4, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  // A file shorter than the buffer sets the stream's fail state, which is expected here; gcount
  // tells what was really read. A file that cannot be opened leaves an empty head, and so is no PE
  // file.
  head.resize(static_cast<size_t>(in.gcount()));
  return is_pe_image(head);
}

std::vector<std::string> windows_bench_candidates(const WineSourceOptions& options,
                                                  const std::string& module) {
  // A bench named by the caller is the only candidate: if it is missing, the search fails rather
  // than falling back on another one.
  if (!options.windows_bench.empty()) return {options.windows_bench};
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<std::string> out;
  out.push_back((fs::absolute(module, ec).parent_path() / kWindowsBench).lexically_normal().string());
  if (!options.native_bench.empty()) {
    fs::path here = fs::absolute(options.native_bench, ec).parent_path();
    // From build/native/bin this leads to build/win32/bin. Both paths are normalized as text, so
    // that the comparison below drops the second when the module already lies in that folder.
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
      // Held back here and added once at the end, merged with the bench's own entry, so the child
      // does not get the variable twice.
      overrides = e.substr(std::strlen("WINEDLLOVERRIDES="));
      continue;
    }
    out.push_back(e);
  }
  if (!debug) out.push_back("WINEDEBUG=-all");
  // A user's mscoree=d becomes mscoree=d;winedbg.exe=d. Disabling winedbg keeps Wine's debugger
  // from starting when the child crashes.
  out.push_back("WINEDLLOVERRIDES=" + (overrides.empty() ? "" : overrides + ";") + "winedbg.exe=d");
  return out;
}

std::vector<std::string> wine_command(const std::string& wine, const std::string& windows_bench,
                                      const std::string& module, X87Mode x87,
                                      const std::vector<std::string>& command) {
  std::vector<std::string> argv = {wine, windows_bench, "--module", wine_path(module)};
  argv.push_back("--x87");
  argv.push_back(x87_mode_text(x87));
  // Without a command the child is asked to serve frames; open_wine_source relies on this by
  // passing an empty one.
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
  // Made absolute because wine_path only puts the drive in front.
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
  ChildCommand child{launch.argv, launch.env, launch.what, kSourceStartTimeout};
  child.windows = true;
  child.output = options.module_output;
  return open_child_source(child, variables, log);
}

int run_windows_bench(const WineSourceOptions& options, const std::string& module, X87Mode x87,
                      const std::vector<std::string>& command) {
  WineLaunch launch = find_wine(options, module, x87, command);
  std::vector<char*> args, envp;
  // The pointers lead into `launch`, which must stay alive and unchanged until posix_spawn
  // returns. The casts are only there for its signature, as it does not write to the strings.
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
  // posix_spawn returns the error number itself, so errno is not consulted.
  if (rc != 0) throw BenchError("cannot start " + launch.argv[0] + ": " + std::strerror(rc));
  int status = 0;
  // Here the timeout covers the command's whole run, not just its start.
  if (!reaped_or_killed(pid, Clock::now() + kSourceStartTimeout, status))
    throw BenchError(launch.what + " did not finish within " + std::to_string(kSourceStartTimeout.count()) +
                     " s: stopped it");
  /* the bench's own statuses pass as they are; anything else is Wine's or the
     system's, and is said as the bench's failure */
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (code == 0 || code == 2 || code == kModuleCrashStatus) return code;
  if (WIFEXITED(status))
    throw BenchError(launch.what + " ended with exit status " + std::to_string(WEXITSTATUS(status)));
  throw BenchError(launch.what + " was killed by signal " + std::to_string(WTERMSIG(status)));
}

// The opener owns its copy of the options, so it can outlive the caller's. A module that is not a
// PE file goes to Session by its path, without Wine.
SessionOpener wine_session_opener(WineSourceOptions options) {
  return [options = std::move(options)](const std::string& module, X87Mode x87) -> std::unique_ptr<Session> {
    if (!is_pe_file(module)) return std::make_unique<Session>(module, "Morvaltine", x87);
    // This inner function refers to `module` and `x87` of the current call, so it may only run
    // while that call lasts.
    return std::make_unique<Session>([&](VariableStore& variables, std::vector<std::string>& log) {
      return open_wine_source(options, module, x87, variables, log);
    });
  };
}

// Unlike wine_session_opener, this gives a native module a child process too, run by the named
// native bench or else by the running executable itself.
SessionOpener child_session_opener(WineSourceOptions options) {
  return [options = std::move(options)](const std::string& module, X87Mode x87) -> std::unique_ptr<Session> {
    return std::make_unique<Session>([&](VariableStore& variables, std::vector<std::string>& log) {
      if (is_pe_file(module)) return open_wine_source(options, module, x87, variables, log);
      std::vector<std::string> env;
      for (char** e = environ; e != nullptr && *e != nullptr; ++e) env.emplace_back(*e);
      const std::string bench = options.native_bench.empty() ? own_executable() : options.native_bench;
      ChildCommand child{native_child_command(bench, module), env, "the module's process",
                         std::chrono::seconds(10), true};
      child.output = options.module_output;
      return open_child_source(child, variables, log);
    });
  };
}

}  // namespace bench
