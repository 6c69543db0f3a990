/*
** What the host is calling in the module right now: the routine or callback, the
** element or mouse area, the phase and the frame. Host writes it before every call
** into the module; a crash handler or a watchdog reads it to say where the module
** stopped. Plain fixed-size fields in one process-wide record, so that a signal
** handler can read them and so that a parent can read a child's record from memory
** they share, however the child ended: only the thread that calls into the module
** writes them. A ModuleCrash is the same record as a value, with how the module
** ended, and crash_text the one sentence made of it.
*/
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace bench {

enum class CallPhase : uint32_t { none, load, update, draw, generate, click, notification, kill };
/* "load", "update", "draw", "generate", "a click", "a notification", "kill"; "" for none */
const char* phase_name(CallPhase phase);

/* How a module ended the process it runs in, where it did. */
enum class CrashKind : uint32_t {
  none,
  signal,    /* code: the signal (Linux numbers) */
  exception, /* code: the Windows exception code */
  exit,      /* code: the exit status it gave exit() or _exit() */
  hang,      /* code: the seconds a call was given */
  memory,    /* code: the limit in MiB; the fault that followed running out */
};

/* The record itself, written in place. Its layout is the same in the Windows
   bench (i686) and the native one, which read each other's through a shared file. */
struct CallRecord {
  uint32_t active = 0; /* inside a call into the module */
  CallPhase phase = CallPhase::none;
  uint64_t frame = 0;  /* frames the host has run, this one included */
  int32_t element = 0; /* from 1; 0: none */
  int32_t area = 0;    /* mouse area number; 0: none */
  /* set by this process's crash handler or watchdog just before it ends */
  CrashKind ended = CrashKind::none;
  int32_t code = 0;
  uint32_t attached = 0; /* a child's: it maps the shared record (kRecordAttached) */
  uint32_t reserved = 0;
  char callee[96] = {}; /* "com1_standby_text_cb", or what it is: "the update routine" */
  char area_name[32] = {};

  void set_callee(const char* name);
  void set_area_name(const char* name);
};
static_assert(sizeof(CallRecord) == 168, "the record's layout is shared between builds");

inline constexpr uint32_t kRecordAttached = 0x4d52'4331; /* "MRC1" */

/* The one record of this process: a static one, or the memory attach_call_record gave. */
CallRecord& call_record();
/* The callee and the area's name of the process's record. Set for every call, so
   they cost a pointer each: the names are copied into the record's text only where
   it is shared (a parent reads it), else when a handler reports from it. */
void record_callee(const char* name);
void record_area_name(const char* name);
const char* recorded_callee();
const char* recorded_area_name();
/* From here on the record lives at `memory` (sizeof(CallRecord) bytes, shared with
   the parent), and the crash handler and the watchdog write how the process ended
   there and end it without a message: the parent says it. */
void attach_call_record(void* memory);

/* A crash as data: what crosses from a child to the parent, and what ModuleStopped
   carries. */
struct ModuleCrash {
  CrashKind kind = CrashKind::none;
  int code = 0;        /* signal, exception code, exit status, seconds or MiB, by kind */
  std::string routine; /* the routine or callback; empty: "the module" */
  int element = 0, area = 0;
  std::string area_name;
  CallPhase phase = CallPhase::none;
  uint64_t frame = 0;
};
/* The crash in `record`, ended as `kind` with `code`. */
ModuleCrash crash_of(const CallRecord& record, CrashKind kind, int code);
/* "the module crashed (SIGSEGV) in faulty_text_cb, element 1, during update of
   frame 3", "the module ended the process (exit 0) in ...", "the module did not
   return within 2 s: in ...", "the module went past its memory limit (1024 MiB) in ..." */
std::string crash_text(const ModuleCrash& crash);

/* "in com1_standby_text_cb, element 3, during draw of frame 812" into `out` (ends
   with a terminator, cut to `size`); async-signal-safe. Returns its length. */
size_t describe_call(const CallRecord& record, char* out, size_t size);
/* The whole sentence of crash_text, async-signal-safe. */
size_t describe_crash(const CallRecord& record, CrashKind kind, int code, char* out, size_t size);

/* "SIGSEGV", ...; "signal N" for one without a name here. Into `out` of `size`. */
size_t signal_text(int signal, char* out, size_t size);

/* Installed for every signal a fault in the module raises (and for a stack
   overflow, on a stack of its own): "the module crashed (SIGSEGV) in ..." as one
   line to standard error, or the record written where it is shared, then the
   process ends with status 3. A fault while the host calls nothing in the module is
   the bench's own and ends the process as it would have without the handler. */
void install_crash_handler();

/* A watchdog over the calls into the module from this process: armed before a
   call, disarmed after it. When a call is not over within `seconds`, it says "the
   module did not return within N s ..." from the record as the crash handler does
   and ends the process with status 3. One thread, started by the first arm. */
void arm_watchdog(int seconds);
void disarm_watchdog();

/* The address space a child that runs a module gets: far above what a gauge needs,
   so that one that allocates without end ends soon and is named. */
inline constexpr int kModuleMemoryMiB = 1024;
/* Limits this process's address space to kModuleMemoryMiB, where the system can
   and the build allows (a sanitizer's shadow needs terabytes of it: none there).
   The crash handler then names a fault near the limit as running out of memory.
   False where no limit was set. */
bool limit_module_memory();

/* The name a module gives the function at `address` (a native module's exported
   symbol), or "" where none can be found. */
std::string symbol_name(const void* address);

/* The exit status of a process that ended on a module's crash or hang. */
inline constexpr int kModuleCrashStatus = 3;
/* A call into the module (a load, a frame, a click) takes milliseconds: one that
   takes this long loops, and a child that runs the module is ended. */
inline constexpr int kModuleCallSeconds = 2;

}  // namespace bench
