/*
** Following the module file: the debounce, a look at the file, a load from a copy.
*/
#include "bench/serve/module_watch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "bench/base/error.h"

namespace bench::serve {

// Follows a module file through rebuilds in two halves. look_at turns the file into a signature,
// and look compares each signature with the last one handed out and reports a new one once it has
// stood still. open_copy then loads the module from a temporary copy, and what_to_do words a
// refusal for the page. The debounce keeps its state between calls, so one object has to see the
// looks in time order.
bool WatchDebounce::look(const FileSignature& now, Clock::time_point t) {
  // A file that returns to the signature already handled ends the wait, so a later change starts
  // its full settling time again.
  if (now == handled_) {
    pending_ = false;
    return false;
  }
  // A different signature restarts the clock. With looks every 250 ms and changes seen at 0 and
  // 250, the look at 750 has waited 500 ms and says no; the one at 1000 has waited 750 and says
  // yes.
  if (!pending_ || !(now == candidate_)) {
    candidate_ = now;
    since_ = t;
    pending_ = true;
    return false;
  }
  if (t - since_ < kWatchSettle) return false;
  handled_ = now;
  pending_ = false;
  return true;
}

std::string what_to_do(const std::string& why) {
  static constexpr std::string_view kCut = ": the file is cut short";
  // Moves the reason to the front: "a.so: the file is cut short" becomes "rebuild it: the file is
  // cut short (a.so)".
  if (why.size() > kCut.size() && why.compare(why.size() - kCut.size(), kCut.size(), kCut) == 0)
    return "rebuild it: the file is cut short (" + why.substr(0, why.size() - kCut.size()) + ")";
  return why + "; rebuild it, and the preview loads it again";
}

FileSignature look_at(const std::string& path) {
  struct stat st {};
  // A file that cannot be looked at gives the default signature, which the debounce treats as a
  // state like the others.
  if (::stat(path.c_str(), &st) != 0) return {};
  return {true, static_cast<uint64_t>(st.st_size), static_cast<uint64_t>(st.st_ino),
          int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

namespace {

/* Closes a descriptor, and removes the copy unless it was kept. */
struct Copy {
  std::string path;
  int fd = -1;
  ~Copy() {
    if (fd >= 0) close(fd);
    if (!path.empty()) unlink(path.c_str());
  }
};

std::string copy_path(const std::string& source) {
  static std::atomic<unsigned> count{0};
  std::string name = "morvaltine-watch-" + std::to_string(getpid()) + "-" + std::to_string(++count) +
                     std::filesystem::path(source).extension().string();
  return (std::filesystem::temp_directory_path() / name).string();
}

}  // namespace

std::unique_ptr<Session> open_copy(const std::string& path, const CopyOpener& open_module) {
  const std::string shown = printable(path);
  // Without O_NONBLOCK, opening a pipe at this path would wait for a writer before the file type
  // could be checked.
  int in = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (in < 0) throw BenchError("cannot read the module " + shown + ": " + std::strerror(errno), 2);
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{in};
  struct stat st {};
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode))
    throw BenchError("the module " + shown + " is not a regular file", 2);
  Copy copy;
  copy.path = copy_path(path);
  /* exclusive: never through a link someone left at that name */
  copy.fd = open(copy.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (copy.fd < 0) {
    // No file was made by this call, so the destructor must not unlink what stands at that name.
    copy.path.clear();
    throw BenchError("cannot copy the module for loading: " + std::string(std::strerror(errno)), 2);
  }
  char buffer[65536];
  uint64_t total = 0;
  for (;;) {
    ssize_t n = read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw BenchError("cannot read the module " + shown + ": " + std::strerror(errno), 2);
    if (n == 0) break;
    total += static_cast<uint64_t>(n);
    if (total > kMaxModuleBytes)
      throw BenchError(
          "the module " + shown + " is larger than " + std::to_string(kMaxModuleBytes >> 20) + " MiB", 2);
    // write may take only part of the buffer, so the rest is offered again from where it stopped.
    for (ssize_t done = 0; done < n;) {
      ssize_t w = write(copy.fd, buffer + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0)
        throw BenchError("cannot copy the module for loading: " + std::string(std::strerror(errno)), 2);
      done += w;
    }
  }
  close(copy.fd);
  // Keeps the destructor from closing this number again, which may belong to another file by then.
  copy.fd = -1;
  /* the copy goes once loaded (the system keeps its mapping) or refused */
  try {
    return open_module(copy.path);
  } catch (const BenchError& e) {
    /* said of the file the user rebuilt, not of the copy */
    std::string why = e.what();
    const std::string copied = printable(copy.path);
    // The search goes on behind the inserted text, so it ends even if the shown path contains the
    // copy's.
    for (size_t at = why.find(copied); at != std::string::npos; at = why.find(copied, at + shown.size()))
      why.replace(at, copied.size(), shown);
    throw BenchError(why, e.exit_status());
  }
}

}  // namespace bench::serve
