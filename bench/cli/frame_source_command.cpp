/*
** frame-source (hidden): a bench as another bench's frame source (the Windows
** bench for a .gau under Wine, the native bench for the preview's module). It opens
** a session on the module, says hello on standard output and answers each request
** line on standard input with one reply line, until its input ends. Every call
** into the module runs under the watchdog: one that does not return ends this
** process with a line saying where (the crash handler does the same for a fault).
*/
#include <istream>
#include <ostream>

#include "bench/base/error.h"
#include "bench/cli/commands.h"
#include "bench/core/call_record.h"
#include "bench/core/frame_source_server.h"
#include "bench/core/session.h"

namespace bench {

namespace {

/* One line, cut at kMaxRequestBytes + 1 so that an endless one is refused, not kept. */
bool read_request(std::istream& in, std::string& line) {
  line.clear();
  for (int c = in.get(); c != std::char_traits<char>::eof(); c = in.get()) {
    if (c == '\n') return true;
    if (line.size() <= kMaxRequestBytes) line += static_cast<char>(c);
  }
  return !line.empty();
}

}  // namespace

int frame_source_command(const std::string& module, X87Mode x87, std::istream& in, std::ostream& out) {
  std::unique_ptr<Session> session;
  try {
    arm_watchdog(kModuleCallSeconds);
    session = std::make_unique<Session>(module, "Morvaltine", x87);
    disarm_watchdog();
  } catch (const BenchError& e) {
    disarm_watchdog();
    out << failed_hello(e.what(), e.exit_status()) << "\n" << std::flush;
    return e.exit_status();
  }
  FrameSourceServer server(*session);
  out << server.hello() << "\n" << std::flush;
  std::string line;
  while (!server.quit() && read_request(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    arm_watchdog(kModuleCallSeconds);
    std::string reply = server.answer(line);
    disarm_watchdog();
    out << reply << "\n" << std::flush;
  }
  arm_watchdog(kModuleCallSeconds); /* the gauge's kill routine */
  session.reset();
  disarm_watchdog();
  return 0;
}

}  // namespace bench
