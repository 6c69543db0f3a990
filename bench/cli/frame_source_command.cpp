/*
** frame-source (hidden): a bench as another bench's frame source (the Windows
** bench for a .gau under Wine, the native bench for a native module). The parent
** starts it with the protocol on its standard input and output; before the module
** is opened, the protocol moves to descriptors (handles) of its own, standard input
** reads nothing and standard output joins standard error, which the parent reads
** as the module's output: a printf in a readout can never land in a reply. It opens
** a session on the module, says hello and answers each request line with one reply
** line, until its input ends. Every call into the module runs under the watchdog;
** where the parent shares a call record (--record FILE), the crash handler and the
** watchdog write how the module ended there, and an exit inside a call is seen by
** the parent in it too.
*/
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "bench/base/error.h"
#include "bench/cli/commands.h"
#include "bench/core/call_record.h"
#include "bench/core/frame_source_server.h"
#include "bench/core/session.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace bench {

namespace {

/* The protocol's two ends, moved off the standard streams. */
class Channel {
 public:
  Channel() {
#if defined(_WIN32)
    HANDLE self = GetCurrentProcess();
    DuplicateHandle(self, GetStdHandle(STD_INPUT_HANDLE), self, &in_, 0, FALSE, DUPLICATE_SAME_ACCESS);
    DuplicateHandle(self, GetStdHandle(STD_OUTPUT_HANDLE), self, &out_, 0, FALSE, DUPLICATE_SAME_ACCESS);
    /* the C runtime's descriptors, which the module's msvcrt shares, and the process's handles */
    fflush(stdout);
    _dup2(_fileno(stderr), _fileno(stdout));
    int nothing = _open("NUL", _O_RDONLY | _O_BINARY);
    if (nothing >= 0) {
      _dup2(nothing, _fileno(stdin));
      _close(nothing);
    }
    SetStdHandle(STD_OUTPUT_HANDLE, GetStdHandle(STD_ERROR_HANDLE));
    SetStdHandle(STD_INPUT_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdin))));
    setvbuf(stdout, nullptr, _IONBF, 0);
#else
    in_ = fcntl(0, F_DUPFD_CLOEXEC, 3);
    out_ = fcntl(1, F_DUPFD_CLOEXEC, 3);
    fflush(stdout);
    dup2(2, 1);
    int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (nothing >= 0) {
      dup2(nothing, 0);
      close(nothing);
    }
    /* a line at a time, so that what the module printed reaches the parent before it ends */
    setvbuf(stdout, nullptr, _IOLBF, 0);
#endif
  }
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  /* One line, cut at kMaxRequestBytes + 1 so that an endless one is refused, not kept. */
  bool read_line(std::string& line) {
    line.clear();
    while (true) {
      for (; start_ < end_; ++start_) {
        const char c = buffer_[start_];
        if (c == '\n') {
          ++start_;
          if (!line.empty() && line.back() == '\r') line.pop_back();
          return true;
        }
        if (line.size() <= kMaxRequestBytes) line += c;
      }
      start_ = 0;
      end_ = 0;
      const long n = read_some(buffer_, sizeof buffer_);
      if (n <= 0) return !line.empty();
      end_ = static_cast<size_t>(n);
    }
  }

  void write_line(std::string text) {
    text += '\n';
    std::string_view rest = text;
    while (!rest.empty()) {
      const long n = write_some(rest.data(), rest.size());
      if (n <= 0) return; /* the parent is gone: its next read ends us */
      rest.remove_prefix(static_cast<size_t>(n));
    }
  }

 private:
#if defined(_WIN32)
  long read_some(char* data, size_t size) {
    DWORD got = 0;
    return ReadFile(in_, data, static_cast<DWORD>(size), &got, nullptr) ? static_cast<long>(got) : -1;
  }
  long write_some(const char* data, size_t size) {
    DWORD put = 0;
    return WriteFile(out_, data, static_cast<DWORD>(size), &put, nullptr) ? static_cast<long>(put) : -1;
  }
  HANDLE in_ = INVALID_HANDLE_VALUE, out_ = INVALID_HANDLE_VALUE;
#else
  long read_some(char* data, size_t size) {
    ssize_t n = 0;
    while ((n = read(in_, data, size)) < 0 && errno == EINTR) {
    }
    return static_cast<long>(n);
  }
  long write_some(const char* data, size_t size) {
    ssize_t n = 0;
    while ((n = write(out_, data, size)) < 0 && errno == EINTR) {
    }
    return static_cast<long>(n);
  }
  int in_ = -1, out_ = -1;
#endif
  char buffer_[4096];
  size_t start_ = 0, end_ = 0;
};

/* The call record in the file the parent shares; false where it cannot be mapped
   (the parent then says what it knows itself). */
bool share_call_record(const std::string& path) {
  if (path.empty()) return false;
  void* memory = nullptr;
#if defined(_WIN32)
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READWRITE, 0, sizeof(CallRecord), nullptr);
  CloseHandle(file);
  if (mapping == nullptr) return false;
  memory = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(CallRecord));
  CloseHandle(mapping);
#else
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  memory = mmap(nullptr, sizeof(CallRecord), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (memory == MAP_FAILED) memory = nullptr;
#endif
  if (memory == nullptr) return false;
  attach_call_record(memory);
  return true;
}

}  // namespace

int frame_source_command(const std::string& module, X87Mode x87, const std::string& record) {
  Channel channel;
  share_call_record(record);
  limit_module_memory();
  std::unique_ptr<Session> session;
  try {
    arm_watchdog(kModuleCallSeconds);
    session = std::make_unique<Session>(module, "Morvaltine", x87);
    disarm_watchdog();
  } catch (const BenchError& e) {
    disarm_watchdog();
    channel.write_line(failed_hello(e.what(), e.exit_status()));
    return e.exit_status();
  }
  FrameSourceServer server(*session);
  channel.write_line(server.hello());
  std::string line;
  while (!server.quit() && channel.read_line(line)) {
    arm_watchdog(kModuleCallSeconds);
    std::string reply = server.answer(line);
    disarm_watchdog();
    fflush(stdout); /* the module's output before the reply it came with */
    channel.write_line(std::move(reply));
  }
  arm_watchdog(kModuleCallSeconds); /* the gauge's kill routine */
  session.reset();
  disarm_watchdog();
  return 0;
}

}  // namespace bench
