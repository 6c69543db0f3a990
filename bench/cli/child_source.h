/*
** A gauge in a child process: a bench that answers the frame source protocol
** (bench/core/frame_source.h) on the standard input and output it starts with, and
** moves them aside before it opens the module; what the module writes comes on its
** standard error, a line at a time, to the log (the last lines kept for the message
** when it ends). The two share the host's call record in a file mapped by both. The
** child's source owns the process: it starts it, bounds every wait, and ends it. A
** module that crashes, aborts, exits, loops or eats memory ends its child and never
** the bench: the source then throws ModuleStopped with the crash read from the
** record (ModuleCrash: how, and the routine, element, phase and frame).
*/
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/core/call_record.h"
#include "bench/core/gauge_source.h"
#include "bench/core/variables.h"

namespace bench {

/* The child's own watchdog ends a call into the module that takes this long; the
   parent waits this and kChildGrace more for an answer before it ends the child. */
inline constexpr std::chrono::seconds kModuleCallTimeout{kModuleCallSeconds};
inline constexpr std::chrono::seconds kChildGrace{1};
/* What the child gets to finish once its input is closed, before it is killed. */
inline constexpr std::chrono::seconds kChildStopTimeout{1};
/* Lines of the child's standard error kept for the message when it ends. */
inline constexpr size_t kChildMessageLines = 6;
/* Lines of the module's output passed on for one call (a frame, a click); the rest
   are counted in one line, so a module printing in every readout cannot flood the log. */
inline constexpr size_t kOutputLinesPerCall = 50;
/* A line of output is cut at this many bytes. */
inline constexpr size_t kMaxOutputLine = 400;

struct ChildCommand {
  std::vector<std::string> argv, env;
  std::string what; /* the child, for messages: "the module's process" */
  /* from the start to its hello: a process start and the module's load (the first
     start in a new Wine prefix creates it, about a minute on a busy machine) */
  std::chrono::seconds start_timeout{10};
  /* its standard input and output one socket (a bench of ours), not two pipes (Wine) */
  bool one_socket = false;
  /* a Windows program under Wine: the call record's file is named by its Z: path */
  bool windows = false;
  /* each line the module writes (cut, CR dropped); empty: into the log as "module: LINE" */
  std::function<void(const std::string& line)> output;
};

/* Starts the child and waits for its hello. Throws BenchError (exit status 2) for
   a child that cannot start or a module it cannot load, ModuleStopped for one that
   crashed or hung while loading. */
std::unique_ptr<GaugeSource> open_child_source(const ChildCommand& command, VariableStore& variables,
                                               std::vector<std::string>& log);

/* The bench is stopping: every wait on a child ends at once and every child is
   killed without a wait. Safe from any thread; for good. */
void stop_children();

/* The child's command line for the native bench at `bench_executable` serving
   frames of `module`. */
std::vector<std::string> native_child_command(const std::string& bench_executable, const std::string& module);

/* The running bench's own executable, to start it again as a child. */
std::string own_executable();

}  // namespace bench
