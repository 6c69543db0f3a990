/*
** The call record, the line it makes, and the two ends that read it: the crash
** handler and the watchdog. Everything a handler runs is async-signal-safe: fixed
** buffers, write(2), _exit(2).
*/
#include "bench/core/call_record.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <thread>
#endif

namespace bench {

namespace {

CallRecord local_record;
CallRecord* the_record = &local_record;
bool shared_record = false; /* a parent reads the record: no message here */
/* the record's names as the host set them, copied into its text where it is shared */
const char* callee_name = "";
const char* area_name = "";
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
#define MORVALTINE_MEMORY_LIMIT 1 /* where a process can bound its address space */
size_t page_bytes = 4096;
bool memory_limited = false;
#endif

/* Appends to a fixed buffer, cutting at its end. */
struct Line {
  char* out;
  size_t size, length = 0;
  void add(const char* text) {
    if (size == 0) return;
    for (; text != nullptr && *text != '\0' && length + 1 < size; ++text) out[length++] = *text;
    out[length] = '\0';
  }
  void add(uint64_t n) {
    char digits[24];
    int k = 0;
    do {
      digits[k++] = static_cast<char>('0' + n % 10);
      n /= 10;
    } while (n > 0);
    char text[24];
    for (int i = 0; i < k; ++i) text[i] = digits[k - 1 - i];
    text[k] = '\0';
    add(text);
  }
  void hex(uint32_t n) {
    char text[11] = "0x";
    for (int i = 0; i < 8; ++i) text[2 + i] = "0123456789abcdef"[n >> (28 - 4 * i) & 15];
    text[10] = '\0';
    add(text);
  }
};

/* Copies a name into a fixed field, cut to fit (the host does it for every
   callback of every frame: one bounded scan and one copy). */
void copy_name(char* field, size_t size, const char* name) {
  const size_t n = name != nullptr ? strnlen(name, size - 1) : 0;
  std::memmove(field, name != nullptr ? name : "", n);
  field[n] = '\0';
}

struct ExceptionName {
  uint32_t code;
  const char* name;
};
/* The Windows exceptions a module's fault raises, by their codes (the Windows
   bench's record is read by the native one, which has no windows.h). */
constexpr ExceptionName kExceptions[] = {
    {0xC0000005u, "access violation"},
    {0xC00000FDu, "stack overflow"},
    {0xC000001Du, "illegal instruction"},
    {0xC0000096u, "privileged instruction"},
    {0xC0000094u, "integer division by zero"},
    {0xC0000095u, "integer overflow"},
    {0x80000002u, "misaligned access"},
    {0xC0000006u, "page error"},
    {0x40000015u, "abort"}, /* what msvcrt's abort() ends with */
    {0, nullptr},
};

struct SignalName {
  int signal;
  const char* name;
};
/* Linux's numbers: a Windows child's abort is an exception, never a signal here */
constexpr SignalName kSignals[] = {
    {4, "SIGILL"},   {6, "SIGABRT"},  {7, "SIGBUS"},   {8, "SIGFPE"},   {9, "SIGKILL"},
    {11, "SIGSEGV"}, {13, "SIGPIPE"}, {15, "SIGTERM"}, {24, "SIGXCPU"}, {0, nullptr},
};

void write_error(const char* text, size_t length) {
#if defined(_WIN32)
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(length), &written, nullptr);
#else
  while (length > 0) {
    ssize_t n = write(2, text, length);
    if (n <= 0) return;
    text += n;
    length -= static_cast<size_t>(n);
  }
#endif
}

[[noreturn]] void end_process() {
#if defined(_WIN32)
  TerminateProcess(GetCurrentProcess(), kModuleCrashStatus);
#endif
  _exit(kModuleCrashStatus);
}

/* The address space in use near the limit: what a fault after an allocation that
   failed looks like. Reads /proc/self/statm with system calls only. */
bool near_memory_limit() {
#if !defined(MORVALTINE_MEMORY_LIMIT)
  return false;
#else
  if (!memory_limited) return false;
  int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[64];
  ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return false;
  uint64_t pages = 0;
  for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9'; ++i)
    pages = pages * 10 + uint64_t(text[i] - '0');
  const uint64_t limit = uint64_t(kModuleMemoryMiB) << 20;
  return pages * page_bytes + (limit / 16) >= limit;
#endif
}

/* The module ended this process as `kind`: said on standard error, or written in
   the shared record for the parent to say; then the end. */
[[noreturn]] void report_and_end(CrashKind kind, int code) {
  if (kind != CrashKind::hang && near_memory_limit()) {
    kind = CrashKind::memory;
    code = kModuleMemoryMiB;
  }
  copy_name(the_record->callee, sizeof the_record->callee, callee_name);
  copy_name(the_record->area_name, sizeof the_record->area_name, area_name);
  the_record->code = code;
  the_record->ended = kind;
  if (!shared_record) {
    char text[512];
    Line line{text, sizeof text};
    line.add("morvaltine-bench: ");
    char what[480];
    describe_crash(*the_record, kind, code, what, sizeof what);
    line.add(what);
    line.add("\n");
    write_error(text, line.length);
  }
  end_process();
}

#if defined(_WIN32)
LONG WINAPI on_exception(EXCEPTION_POINTERS* info) {
  if (the_record->active == 0) return EXCEPTION_CONTINUE_SEARCH;
  report_and_end(CrashKind::exception, static_cast<int>(info->ExceptionRecord->ExceptionCode));
}

void on_abort(int) {
  if (the_record->active != 0) report_and_end(CrashKind::exception, static_cast<int>(0x40000015u));
  std::signal(SIGABRT, SIG_DFL);
  std::raise(SIGABRT);
}
#else
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
/* what handled each before (the default, or a sanitizer's), for the bench's own faults */
struct sigaction previous[sizeof kFaultSignals / sizeof kFaultSignals[0]];

void on_fault(int signal) {
  if (the_record->active != 0) report_and_end(CrashKind::signal, signal);
  /* the bench's own fault: as if this handler were not there */
  for (size_t i = 0; i < sizeof kFaultSignals / sizeof kFaultSignals[0]; ++i)
    if (kFaultSignals[i] == signal) sigaction(signal, &previous[i], nullptr);
  /* a fault comes again from the same instruction; an abort is raised again */
  if (signal == SIGABRT) raise(signal);
}
#endif

/* The watchdog's deadline in milliseconds of a steady clock; 0: disarmed. */
std::atomic<int64_t> watchdog_deadline{0};
std::atomic<int> watchdog_seconds{0};
std::atomic<bool> watchdog_started{false};

int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

/* A look four times a second: a hung call is ended within a quarter second of its
   bound, and an idle child wakes seldom. */
constexpr int kWatchMs = 250;

void watch_loop() {
  for (;;) {
#if defined(_WIN32)
    Sleep(kWatchMs);
#else
    std::this_thread::sleep_for(std::chrono::milliseconds(kWatchMs));
#endif
    const int64_t deadline = watchdog_deadline.load();
    if (deadline == 0 || now_ms() < deadline) continue;
    report_and_end(CrashKind::hang, watchdog_seconds.load());
  }
}

#if defined(_WIN32)
DWORD WINAPI watch_thread(void*) {
  watch_loop();
  return 0;
}
#endif

}  // namespace

const char* phase_name(CallPhase phase) {
  switch (phase) {
    case CallPhase::load: return "load";
    case CallPhase::update: return "update";
    case CallPhase::draw: return "draw";
    case CallPhase::generate: return "generate";
    case CallPhase::click: return "a click";
    case CallPhase::notification: return "a notification";
    case CallPhase::kill: return "kill";
    case CallPhase::none: break;
  }
  return "";
}

void CallRecord::set_callee(const char* name) {
  if (name != callee) copy_name(callee, sizeof callee, name);
}

void CallRecord::set_area_name(const char* name) {
  if (name != area_name) copy_name(area_name, sizeof area_name, name);
}

CallRecord& call_record() { return *the_record; }

void record_callee(const char* name) {
  callee_name = name != nullptr ? name : "";
  if (shared_record) copy_name(the_record->callee, sizeof the_record->callee, callee_name);
}

void record_area_name(const char* name) {
  area_name = name != nullptr ? name : "";
  if (shared_record) copy_name(the_record->area_name, sizeof the_record->area_name, area_name);
}

const char* recorded_callee() { return callee_name; }
const char* recorded_area_name() { return area_name; }

void attach_call_record(void* memory) {
  auto* shared = static_cast<CallRecord*>(memory);
  *shared = *the_record;
  copy_name(shared->callee, sizeof shared->callee, callee_name);
  copy_name(shared->area_name, sizeof shared->area_name, area_name);
  shared->attached = kRecordAttached;
  the_record = shared;
  shared_record = true;
}

ModuleCrash crash_of(const CallRecord& r, CrashKind kind, int code) {
  ModuleCrash c;
  c.kind = kind;
  c.code = code;
  /* the fields as a child wrote them: cut at their size whatever it left there */
  c.routine.assign(r.callee, strnlen(r.callee, sizeof r.callee));
  c.element = r.element;
  c.area = r.area;
  c.area_name.assign(r.area_name, strnlen(r.area_name, sizeof r.area_name));
  c.phase = r.phase <= CallPhase::kill ? r.phase : CallPhase::none;
  c.frame = r.frame;
  return c;
}

std::string crash_text(const ModuleCrash& c) {
  CallRecord r;
  r.set_callee(c.routine.c_str());
  r.element = c.element;
  r.area = c.area;
  r.set_area_name(c.area_name.c_str());
  r.phase = c.phase;
  r.frame = c.frame;
  char text[512];
  return std::string(text, describe_crash(r, c.kind, c.code, text, sizeof text));
}

size_t signal_text(int signal, char* out, size_t size) {
  Line line{out, size};
  for (const SignalName* s = kSignals; s->name != nullptr; ++s)
    if (s->signal == signal) {
      line.add(s->name);
      return line.length;
    }
  line.add("signal ");
  line.add(static_cast<uint64_t>(signal < 0 ? 0 : signal));
  return line.length;
}

size_t describe_call(const CallRecord& r, char* out, size_t size) {
  Line line{out, size};
  line.add("in ");
  line.add(r.callee[0] != '\0' ? r.callee : "the module");
  if (r.element > 0) {
    line.add(", element ");
    line.add(static_cast<uint64_t>(r.element));
  }
  if (r.area > 0) {
    line.add(", area ");
    line.add(static_cast<uint64_t>(r.area));
    if (r.area_name[0] != '\0') {
      line.add(" ");
      line.add(r.area_name);
    }
  }
  if (r.phase != CallPhase::none) {
    line.add(", during ");
    line.add(phase_name(r.phase));
    const bool framed = r.phase == CallPhase::update || r.phase == CallPhase::draw;
    if (framed || r.frame > 0) {
      line.add(framed ? " of frame " : " after frame ");
      line.add(r.frame);
    }
  }
  return line.length;
}

size_t describe_crash(const CallRecord& r, CrashKind kind, int code, char* out, size_t size) {
  Line line{out, size};
  line.add("the module ");
  char name[48];
  switch (kind) {
    case CrashKind::signal:
      signal_text(code, name, sizeof name);
      line.add("crashed (");
      line.add(name);
      line.add(") ");
      break;
    case CrashKind::exception: {
      const char* what = nullptr;
      for (const ExceptionName* e = kExceptions; e->name != nullptr; ++e)
        if (e->code == static_cast<uint32_t>(code)) what = e->name;
      line.add("crashed (");
      if (what != nullptr)
        line.add(what);
      else {
        line.add("exception ");
        line.hex(static_cast<uint32_t>(code));
      }
      line.add(") ");
      break;
    }
    case CrashKind::exit:
      line.add("ended the process (exit ");
      line.add(static_cast<uint64_t>(static_cast<uint32_t>(code)));
      line.add(") ");
      break;
    case CrashKind::hang:
      line.add("did not return within ");
      line.add(static_cast<uint64_t>(code < 0 ? 0 : code));
      line.add(" s: ");
      break;
    case CrashKind::memory:
      line.add("went past its memory limit (");
      line.add(static_cast<uint64_t>(code < 0 ? 0 : code));
      line.add(" MiB) ");
      break;
    case CrashKind::none: line.add("stopped "); break;
  }
  if (line.length + 1 < size) line.length += describe_call(r, out + line.length, size - line.length);
  return line.length;
}

void install_crash_handler() {
#if defined(MORVALTINE_MEMORY_LIMIT)
  page_bytes = static_cast<size_t>(sysconf(_SC_PAGESIZE));
#endif
#if defined(_WIN32)
  SetUnhandledExceptionFilter(on_exception);
  std::signal(SIGABRT, on_abort);
#else
  /* a stack of its own, so that a module that overflows its stack is still reported */
  static char alternate[64 * 1024];
  stack_t stack{};
  stack.ss_sp = alternate;
  stack.ss_size = sizeof alternate;
  sigaltstack(&stack, nullptr);
  struct sigaction action {};
  action.sa_handler = on_fault;
  action.sa_flags = SA_ONSTACK | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < sizeof kFaultSignals / sizeof kFaultSignals[0]; ++i)
    sigaction(kFaultSignals[i], &action, &previous[i]);
#endif
}

void arm_watchdog(int seconds) {
  watchdog_seconds = seconds;
  if (!watchdog_started.exchange(true)) {
#if defined(_WIN32)
    HANDLE thread = CreateThread(nullptr, 0, watch_thread, nullptr, 0, nullptr);
    if (thread != nullptr) CloseHandle(thread);
#else
    std::thread(watch_loop).detach();
#endif
  }
  watchdog_deadline = now_ms() + int64_t(seconds) * 1000;
}

void disarm_watchdog() { watchdog_deadline = 0; }

bool limit_module_memory() {
#if !defined(MORVALTINE_MEMORY_LIMIT) || defined(__SANITIZE_ADDRESS__)
  return false;
#else
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
  return false;
#endif
#endif
  const rlim_t limit = rlim_t(kModuleMemoryMiB) << 20;
  rlimit now{};
  if (getrlimit(RLIMIT_AS, &now) != 0) return false;
  if (now.rlim_cur != RLIM_INFINITY && now.rlim_cur <= limit) return false; /* lower already */
  rlimit next{limit, now.rlim_max};
  if (now.rlim_max != RLIM_INFINITY && now.rlim_max < limit) next.rlim_cur = now.rlim_max;
  memory_limited = setrlimit(RLIMIT_AS, &next) == 0;
  return memory_limited;
#endif
}

std::string symbol_name(const void* address) {
#if defined(_WIN32) || defined(__EMSCRIPTEN__)
  (void)address;
  return "";
#else
  Dl_info info{};
  if (address == nullptr || dladdr(address, &info) == 0 || info.dli_sname == nullptr ||
      info.dli_saddr != address)
    return "";
  return info.dli_sname;
#endif
}

}  // namespace bench
