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
#include <unistd.h>

#include <thread>
#endif

namespace bench {

namespace {

CallRecord the_record;

/* Appends to a fixed buffer, cutting at its end. */
struct Line {
  char* out;
  size_t size, length = 0;
  void add(const char* text) {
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

/* "morvaltine-bench: the module WHAT in ..., during ...", one line, and the end. */
[[noreturn]] void report_and_end(const char* what, const char* detail) {
  char text[512];
  Line line{text, sizeof text};
  line.add("morvaltine-bench: the module ");
  line.add(what);
  line.add(detail);
  line.add(" ");
  char where[384];
  describe_call(the_record, where, sizeof where);
  line.add(where);
  line.add("\n");
  write_error(text, line.length);
  end_process();
}

#if defined(_WIN32)
const char* exception_name(DWORD code) {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION: return "access violation";
    case EXCEPTION_STACK_OVERFLOW: return "stack overflow";
    case EXCEPTION_ILLEGAL_INSTRUCTION: return "illegal instruction";
    case EXCEPTION_PRIV_INSTRUCTION: return "privileged instruction";
    case EXCEPTION_INT_DIVIDE_BY_ZERO: return "integer division by zero";
    case EXCEPTION_INT_OVERFLOW: return "integer overflow";
    case EXCEPTION_DATATYPE_MISALIGNMENT: return "misaligned access";
    case EXCEPTION_IN_PAGE_ERROR: return "page error";
    default: return "exception";
  }
}

LONG WINAPI on_exception(EXCEPTION_POINTERS* info) {
  if (!the_record.active) return EXCEPTION_CONTINUE_SEARCH;
  char detail[64];
  Line line{detail, sizeof detail};
  line.add(" (");
  line.add(exception_name(info->ExceptionRecord->ExceptionCode));
  line.add(")");
  report_and_end("crashed", detail);
}

void on_abort(int) {
  if (the_record.active) report_and_end("crashed", " (abort)");
  std::signal(SIGABRT, SIG_DFL);
  std::raise(SIGABRT);
}
#else
const char* signal_name(int signal) {
  switch (signal) {
    case SIGSEGV: return " (SIGSEGV)";
    case SIGBUS: return " (SIGBUS)";
    case SIGILL: return " (SIGILL)";
    case SIGFPE: return " (SIGFPE)";
    case SIGABRT: return " (SIGABRT)";
    default: return "";
  }
}

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
/* what handled each before (the default, or a sanitizer's), for the bench's own faults */
struct sigaction previous[sizeof kFaultSignals / sizeof kFaultSignals[0]];

void on_fault(int signal) {
  if (the_record.active) report_and_end("crashed", signal_name(signal));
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
    char detail[48];
    Line line{detail, sizeof detail};
    line.add(" within ");
    line.add(static_cast<uint64_t>(watchdog_seconds.load()));
    line.add(" s:");
    report_and_end("did not return", detail);
  }
}

#if defined(_WIN32)
DWORD WINAPI watch_thread(void*) {
  watch_loop();
  return 0;
}
#endif

}  // namespace

CallRecord& call_record() { return the_record; }

size_t describe_call(const CallRecord& r, char* out, size_t size) {
  Line line{out, size};
  line.add("in ");
  line.add(r.callee != nullptr ? r.callee : "the module");
  if (r.element > 0) {
    line.add(", element ");
    line.add(static_cast<uint64_t>(r.element));
  }
  if (r.area > 0) {
    line.add(", area ");
    line.add(static_cast<uint64_t>(r.area));
    if (r.area_name != nullptr && *r.area_name != '\0') {
      line.add(" ");
      line.add(r.area_name);
    }
  }
  if (r.phase != nullptr) {
    line.add(", during ");
    line.add(r.phase);
    const bool framed = std::strcmp(r.phase, "update") == 0 || std::strcmp(r.phase, "draw") == 0;
    if (framed || r.frame > 0) {
      line.add(framed ? " of frame " : " after frame ");
      line.add(r.frame);
    }
  }
  return line.length;
}

void install_crash_handler() {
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
