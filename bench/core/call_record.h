/*
** What the host is calling in the module right now: the routine or callback, the
** element or mouse area, the phase and the frame. Host writes it before every call
** into the module; a crash handler or a watchdog reads it to say where the module
** stopped. Plain fields in one process-wide record, so that a signal handler can
** read them: only the thread that calls into the module writes them.
*/
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace bench {

struct CallRecord {
  const char* phase = nullptr;  /* "load", "update", "draw", "a click", "a notification", "kill" */
  const char* callee = nullptr; /* "com1_standby_text_cb", or what it is: "the update routine" */
  int element = 0;              /* from 1; 0: none */
  int area = 0;                 /* mouse area number; 0: none */
  const char* area_name = nullptr;
  uint64_t frame = 0;  /* frames the host has run, this one included */
  bool active = false; /* inside a call into the module */
};

/* The one record of this process. */
CallRecord& call_record();

/* "in com1_standby_text_cb, element 3, during draw of frame 812" into `out` (ends
   with a terminator, cut to `size`); async-signal-safe. Returns its length. */
size_t describe_call(const CallRecord& record, char* out, size_t size);

/* "the module crashed (SIGSEGV) in ..." as one line to standard error, then the
   process ends with status 3. Installed for every signal a fault in the module
   raises (and for a stack overflow, on a stack of its own); a fault while the host
   calls nothing in the module is the bench's own and ends the process as it would
   have without the handler. */
void install_crash_handler();

/* A watchdog over the calls into the module from this process: armed before a
   call, disarmed after it. When a call is not over within `seconds`, it writes "the
   module did not return within N s ..." from the record to standard error and ends
   the process with status 3. One thread, started by the first arm. */
void arm_watchdog(int seconds);
void disarm_watchdog();

/* The name a module gives the function at `address` (a native module's exported
   symbol), or "" where none can be found. */
std::string symbol_name(const void* address);

/* The exit status of a process that ended on a module's crash or hang. */
inline constexpr int kModuleCrashStatus = 3;
/* A call into the module (a load, a frame, a click) takes milliseconds: one that
   takes this long loops, and a child that runs the module is ended. */
inline constexpr int kModuleCallSeconds = 2;

}  // namespace bench
