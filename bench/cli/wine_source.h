/*
** The shipped .gau behind the native bench: a PE module file runs in the Windows
** bench under Wine, a child process (child_source.h) that answers the frame source
** protocol (bench/core/frame_source.h). Finding Wine and the Windows bench, the
** child's command line and environment are pure; starting it, the pipes and the
** bounded waits are effects.
*/
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/core/gauge_source.h"
#include "bench/core/variables.h"

namespace bench {

/* The first start in a new Wine prefix creates it, about a minute on a busy machine. */
inline constexpr std::chrono::seconds kSourceStartTimeout{180};

/* "MZ", and "PE\0\0" where the DOS header's e_lfanew points: the start of a
   Windows image, whatever the file is called. `head` is the file's first bytes. */
bool is_pe_image(std::string_view head);
/* The same for a file: false when it cannot be read. */
bool is_pe_file(const std::string& path);

struct WineSourceOptions {
  std::string windows_bench; /* --windows-bench; empty: looked for */
  std::string native_bench;  /* the running bench, for finding the Windows bench near it */
  /* each line the module writes; empty: into the session's log */
  std::function<void(const std::string& line)> module_output;
};

/* Where the Windows bench is looked for, in order: the one given; else beside the
   module (build/win32/bin holds both), then build/win32/bin seen from the native
   bench's own folder (build/native/bin). */
std::vector<std::string> windows_bench_candidates(const WineSourceOptions& options,
                                                  const std::string& module);

/* A Unix path as Wine's Z: drive (the file system's root in every default prefix)
   shows it to a Windows program: Z:\dir\file. */
std::string wine_path(std::string_view absolute_unix_path);

/* The child's environment, from the bench's: WINEDEBUG -all unless set, and Wine's
   crash debugger off (WINEDLLOVERRIDES gains winedbg.exe=d), so a fault in the
   module ends the child instead of waiting on a debugger. WINEPREFIX passes as set. */
std::vector<std::string> wine_environment(const std::vector<std::string>& environment);

/* The child's command line: wine, the Windows bench, --module in Wine's form, --x87
   where asked, then `command` (the hidden frame source command by default). */
std::vector<std::string> wine_command(const std::string& wine, const std::string& windows_bench,
                                      const std::string& module, X87Mode x87,
                                      const std::vector<std::string>& command = {});

/* Starts the child on `module` and waits for its hello. Throws BenchError (exit
   status 2): no Wine (saying how to get it), no Windows bench (saying where it
   looked), a child that stops or stays silent, or a module it cannot load. */
std::unique_ptr<GaugeSource> open_wine_source(const WineSourceOptions& options, const std::string& module,
                                              X87Mode x87, VariableStore& variables,
                                              std::vector<std::string>& log);

/* Runs one command of the Windows bench on `module` under Wine (`info --json`), its
   output and messages the bench's own; returns its exit status. Waits at most
   kSourceStartTimeout. Throws BenchError as open_wine_source does. */
int run_windows_bench(const WineSourceOptions& options, const std::string& module, X87Mode x87,
                      const std::vector<std::string>& command);

/* Opens a PE file under Wine, anything else in this process. */
SessionOpener wine_session_opener(WineSourceOptions options);
/* Opens every module in a child: a PE file under Wine, anything else in the native
   bench (options.native_bench, else this one) run again as a frame source. The
   preview's way: whatever the module does, the bench lives. */
SessionOpener child_session_opener(WineSourceOptions options);

}  // namespace bench
