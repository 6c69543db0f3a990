/*
** `serve --watch`: following the module file as a rebuild rewrites it. The debounce
** is pure (looks at the file in, "load it now" out); looking at the file and loading
** it from a private copy are the effects, apart.
*/
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "bench/core/session.h"

namespace bench::serve {

/* how often the panel thread looks at the file */
constexpr auto kWatchInterval = std::chrono::milliseconds(250);
/* a file is loaded once its size, time and inode have stood this long: a linker or
   a copy still writing it changes them, and a half-written file is not loaded twice */
constexpr auto kWatchSettle = std::chrono::milliseconds(600);
/* a module file past this is no gauge; the copy stops there */
constexpr uint64_t kMaxModuleBytes = uint64_t(64) << 20;

/* What a look at the file sees. */
struct FileSignature {
  bool exists = false;
  uint64_t size = 0, inode = 0;
  int64_t mtime_ns = 0;
  bool operator==(const FileSignature&) const = default;
};

/* Decides when a changed file has settled. Each signature is handed out once: the
   one loaded, or tried and refused, is not tried again until the file changes. */
class WatchDebounce {
 public:
  using Clock = std::chrono::steady_clock;
  explicit WatchDebounce(FileSignature loaded) : handled_(loaded) {}
  /* true when `now` is a changed file that has stood still for kWatchSettle */
  bool look(const FileSignature& now, Clock::time_point t);

 private:
  FileSignature handled_, candidate_;
  bool pending_ = false;
  Clock::time_point since_{};
};

/* The file as it is now. */
FileSignature look_at(const std::string& path);

/* What the page says of a rebuilt file that does not load: what to do first, then
   why ("rebuild it: the file is cut short (...)"). */
std::string what_to_do(const std::string& why);

/* Opens the module from a private copy of `path` (made exclusively, removed once
   `open` returns: a module in this process or in a child has it mapped by then),
   so that the system loader maps the new bytes and not the image it holds for a
   path it has seen, and a rebuild that rewrites the file in place cannot pull it
   from under the running module. `open` takes the copy's path; its errors are
   said of `path`. Throws BenchError with the reason. */
using CopyOpener = std::function<std::unique_ptr<Session>(const std::string& copy)>;
std::unique_ptr<Session> open_copy(const std::string& path, const CopyOpener& open);

}  // namespace bench::serve
