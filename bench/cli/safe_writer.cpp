/*
** The safe writer: a file replaced with its original kept, under a lock every kind
** of advisory lock sees, never a link parted from its other names unasked, never a
** copy left by a signal that ends the run first.
*/
#include "bench/cli/safe_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#if !defined(_WIN32)
#include <signal.h>
#include <sys/file.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#else
#include <io.h>
#include <windows.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <sstream>
#include <system_error>

#include "bench/base/error.h"
#include "bench/base/strings.h"
#include "bench/load/files.h"

namespace bench {

namespace fs = std::filesystem;

namespace {

std::string octal(unsigned mode) {
  std::string digits;
  for (int shift = 9; shift >= 0; shift -= 3) digits += static_cast<char>('0' + ((mode >> shift) & 7));
  return digits;
}

std::span<const uint8_t> as_bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

/* The copy of the original beside `path`: a name nothing stands at, so no earlier copy is lost. */
std::string keep_original(const std::string& path, const std::string& original,
                          const std::optional<FileAttributes>& like) {
  constexpr int kMaxCopies = 1000;
  for (int n = 0; n < kMaxCopies; ++n) {
    std::string copy = path + ".orig" + (n == 0 ? "" : std::to_string(n));
    const int error = write_new_file(copy, as_bytes(original), like);
    if (error == 0) return copy;
    if (error != EEXIST)
      throw BenchError("cannot keep the original as " + printable(copy) + ": " + std::strerror(error) +
                       "; nothing written");
  }
  throw BenchError("cannot keep the original of " + printable(path) + ": " + std::to_string(kMaxCopies) +
                   " copies stand beside it already; nothing written");
}

#if !defined(_WIN32)
/* Another name of the same file (device, inode) under `root`, looking at a bounded
   number of entries: the simulator's folder is large, a whole disk larger still. */
std::string other_name(const fs::path& root, const fs::path& self, unsigned long long dev,
                       unsigned long long ino) {
  constexpr int kMaxEntries = 20000;
  std::error_code ec;
  const fs::path me = fs::absolute(self, ec).lexically_normal();
  int seen = 0;
  for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end && seen < kMaxEntries; it.increment(ec), ++seen) {
    struct stat st {};
    const fs::path at = it->path();
    if (::lstat(at.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == dev && st.st_ino == ino &&
        fs::absolute(at, ec).lexically_normal() != me)
      return at.lexically_normal().string();
  }
  return "";
}

BenchError interrupted(const std::string& shown) {
  return BenchError(shown + ": interrupted by a signal before the new file went in; nothing written");
}

/* The signals that end a run, held (blocked, not lost) while a write is between the
   copy of the original and the new file in place, so that the run ends before or
   after the write, never in its middle. The panel command runs on one thread, the
   one that holds them. */
class HeldSignals {
 public:
  HeldSignals() {
    sigemptyset(&held_);
    for (int s : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaddset(&held_, s);
    ::pthread_sigmask(SIG_BLOCK, &held_, &before_);
  }
  /* restoring the mask delivers what came meanwhile: by default it ends the run here */
  ~HeldSignals() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

  bool pending() const {
    sigset_t now;
    sigemptyset(&now);
    if (::sigpending(&now) != 0) return false;
    for (int s : {SIGTERM, SIGINT, SIGHUP, SIGQUIT})
      if (sigismember(&now, s) == 1 && sigismember(&before_, s) != 1) return true;
    return false;
  }

 private:
  sigset_t held_{}, before_{};
};

/* "vim, process 1234": the process's name as the system keeps it. */
std::string process_named(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return (name.empty() ? "" : printable(name) + ", ") + "process " + std::to_string(pid);
}

/* The process holding a flock on the file (device, inode), as /proc/locks lists
   it; 0 where the system does not say. */
long flock_holder(dev_t dev, ino_t ino) {
  std::ifstream in("/proc/locks");
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string id, kind, mode, access, file;
    long pid = 0;
    words >> id >> kind;
    if (kind == "->") continue; /* a process waiting for the lock, not holding it */
    words >> mode >> access >> pid >> file;
    unsigned major_no = 0, minor_no = 0;
    unsigned long long inode = 0;
    if (kind != "FLOCK" || pid <= 0 ||
        std::sscanf(file.c_str(), "%x:%x:%llu", &major_no, &minor_no, &inode) != 3)
      continue;
    if (major_no == major(dev) && minor_no == minor(dev) && inode == ino) return pid;
  }
  return 0;
}

/* The panel.cfg being edited, open and locked from the first check to the end, so
   that two edits never interleave: flock, which other instances of the bench and
   many editors take, and a POSIX record lock, which lockf and fcntl take and flock
   does not see. A read lock: it needs no write access (a --force edit of a
   read-only file), every writer's lock excludes it, and the file is never written
   in place. The lock is on the file the name stood for when it was locked, which
   must still be the one the name gives. No other descriptor of the file may be
   closed while it is held: closing any drops a process's record locks. */
class LockedFile {
 public:
  LockedFile(const std::string& path, const std::string& what, size_t limit)
      : path_(path), what_(what), limit_(limit) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0)
      throw BenchError("cannot read " + what + " " + printable(path) + ": " + std::strerror(errno));
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      struct stat st {};
      const long holder = ::fstat(fd_, &st) == 0 ? flock_holder(st.st_dev, st.st_ino) : 0;
      ::close(fd_);
      if (error == EWOULDBLOCK) throw held_by(holder);
      throw BenchError("cannot lock " + printable(path) + ": " + std::strerror(error));
    }
    struct flock record {};
    record.l_type = F_RDLCK;
    record.l_whence = SEEK_SET; /* from the start to past the end, however it grows */
    if (::fcntl(fd_, F_SETLK, &record) != 0) {
      const int error = errno;
      struct flock who {};
      who.l_type = F_WRLCK;
      who.l_whence = SEEK_SET;
      const long holder = ::fcntl(fd_, F_GETLK, &who) == 0 && who.l_type != F_UNLCK ? who.l_pid : 0;
      if (error == EACCES || error == EAGAIN) {
        ::close(fd_);
        throw held_by(holder);
      }
      /* a file system without record locks (some shared folders) holds flock's alone */
      if (error != ENOLCK && error != EINVAL && error != EOPNOTSUPP) {
        ::close(fd_);
        throw BenchError("cannot lock " + printable(path) + ": " + std::strerror(error));
      }
    }
  }
  ~LockedFile() { ::close(fd_); }
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;

  /* Whether `name` stands for this very file (a symlink for what it points at). */
  bool is(const std::string& name) const {
    struct stat held {
    }, named{};
    return ::fstat(fd_, &held) == 0 && ::stat(name.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
  }
  /* Its bytes now, whatever name it has; at most one past the limit. */
  std::string bytes() const {
    std::string text(limit_ + 1, '\0');
    size_t got = 0;
    while (got < text.size()) {
      ssize_t n = ::pread(fd_, text.data() + got, text.size() - got, static_cast<off_t>(got));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0)
        throw BenchError("cannot read " + what_ + " " + printable(path_) + ": " + std::strerror(errno));
      if (n == 0) break;
      got += static_cast<size_t>(n);
    }
    text.resize(got);
    return text;
  }

 private:
  BenchError held_by(long holder) const {
    return BenchError(printable(path_) + " is being written by another program " +
                      (holder > 0 ? "(" + process_named(holder) + ", which holds the file's lock)"
                                  : std::string("(it holds the file's lock)")) +
                      "; nothing written");
  }

  std::string path_, what_;
  size_t limit_;
  int fd_ = -1;
};

/* Swaps the two names' files in one step; false where the file system cannot. */
bool swap_files(const std::string& a, const std::string& b) {
  return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}
#endif

}  // namespace

#if defined(_WIN32)
namespace {

/* Ctrl+C ignored from the copy of the original until the new file is in (a console
   cannot hold it for later as a signal mask does), so that the run ends whole. */
class IgnoredInterrupts {
 public:
  IgnoredInterrupts() { SetConsoleCtrlHandler(nullptr, TRUE); }
  ~IgnoredInterrupts() { SetConsoleCtrlHandler(nullptr, FALSE); }
  IgnoredInterrupts(const IgnoredInterrupts&) = delete;
  IgnoredInterrupts& operator=(const IgnoredInterrupts&) = delete;
};

/* What `path` names, as the system's final path (the file a link leads to); empty
   where the system cannot say (GetFinalPathNameByHandleA came with Vista: looked
   up, so that the bench still starts on earlier Windows). */
std::string final_path(HANDLE h) {
  using Final = DWORD(WINAPI*)(HANDLE, LPSTR, DWORD, DWORD);
  const FARPROC proc = GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetFinalPathNameByHandleA");
  if (proc == nullptr) return "";
  const auto final_name = reinterpret_cast<Final>(reinterpret_cast<void (*)()>(proc));
  char buffer[MAX_PATH * 4];
  const DWORD n = final_name(h, buffer, sizeof buffer, 0);
  if (n == 0 || n >= sizeof buffer) return "";
  std::string name(buffer, n);
  if (name.rfind("\\\\?\\", 0) == 0) name.erase(0, 4); /* \\?\D:\... */
  return name;
}

}  // namespace
#endif

std::string link_problem(const std::string& path, const std::string& what) {
  const std::string shown = printable(path);
  bool symlink = false;
  std::string target;      /* the file a symbolic link leads to */
  unsigned long links = 1; /* the names of the file */
  std::string another;     /* one of the others, where found */
#if defined(_WIN32)
  /* a symbolic link's reparse tag, not any reparse point: a file kept in the cloud
     is one too, and it is that file */
  WIN32_FIND_DATAA found{};
  if (HANDLE f = FindFirstFileA(path.c_str(), &found); f != INVALID_HANDLE_VALUE) {
    symlink = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
              found.dwReserved0 == IO_REPARSE_TAG_SYMLINK;
    FindClose(f);
  }
  /* opened through the link, without access to the data: the file itself */
  HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(h, &info)) links = info.nNumberOfLinks;
    if (symlink) target = final_path(h);
    CloseHandle(h);
  }
#else
  std::error_code ec;
  symlink = fs::is_symlink(fs::symlink_status(path, ec));
  if (symlink) {
    const fs::path resolved = fs::canonical(path, ec);
    target = ec ? fs::read_symlink(path, ec).string() : resolved.string();
  }
  struct stat st {};
  if (!symlink && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    links = static_cast<unsigned long>(st.st_nlink);
    if (links > 1) {
      const fs::path root = (fs::path(path).parent_path() / ".." / ".." / "..").lexically_normal();
      another = other_name(root.empty() ? fs::path(".") : root, path, st.st_dev, st.st_ino);
    }
  }
#endif
  if (symlink)
    return shown + " is a symbolic link to " + (target.empty() ? "another file" : printable(target)) +
           ": edit that one (an edit here would put a " + what +
           " of its own in the link's place; nothing written; --force does so)";
  if (links > 1) {
    const unsigned long others = links - 1;
    return shown + " has " + std::to_string(others) + " other name" + (others == 1 ? "" : "s") +
           " (a hard link" + (another.empty() ? "" : ": " + printable(another)) +
           "): an edit here would give it a " + what + " of its own and leave the other" +
           (others == 1 ? "" : "s") + " with the old text; nothing written (--force does so)";
  }
  return "";
}

std::string write_edited_file(const EditedFile& file, const std::string& original, const std::string& edited,
                              bool force, const std::function<void(EditStep)>& meanwhile) {
  const std::string& path = file.path;
  const std::string shown = printable(path);
  auto step = [&](EditStep s) {
    if (meanwhile) meanwhile(s);
  };
  auto changed = [&] { return BenchError(shown + " changed since it was read; nothing written"); };
  [[maybe_unused]] auto written_meanwhile = [&] {
    return BenchError(shown +
                          " was written by another program while this edit was written; its version is "
                          "back in place and nothing of this edit is kept",
                      1);
  };
  if (read_input_file(path, file.limit, file.what) != original) throw changed();
  const std::optional<FileAttributes> attributes = file_attributes(path);
  if (!force) {
    if (std::string why = link_problem(path, file.what); !why.empty()) throw BenchError(why);
      /* no write bit at all is a file kept read-only on purpose, also for an administrator */
#if defined(_WIN32)
    const bool writable = ::_access(path.c_str(), 2) == 0;
#else
    const bool writable = ::access(path.c_str(), W_OK) == 0 && attributes && (attributes->mode & 0222) != 0;
#endif
    if (!writable)
      throw BenchError(shown + " is read-only" +
                       (attributes ? " (mode " + octal(attributes->mode) + ")" : std::string()) +
                       "; nothing written (--force writes it all the same)");
  }
#if defined(_WIN32)
  /* Windows cannot rename over a file this process holds open: the checks before
     and after the copy are what guards the edit there */
  step(EditStep::checked);
  const IgnoredInterrupts interrupts;
  const std::string copy = keep_original(path, original, attributes);
  try {
    step(EditStep::original_kept);
    if (read_input_file(path, file.limit, file.what) != original) throw changed();
    step(EditStep::new_file_written);
    replace_file(path, as_bytes(edited), attributes);
  } catch (...) {
    std::remove(copy.c_str());
    throw;
  }
  return copy;
#else
  LockedFile held(path, file.what, file.limit);
  if (!held.is(path) || held.bytes() != original) throw changed();
  step(EditStep::checked);
  const HeldSignals signals;
  const std::string copy = keep_original(path, original, attributes);
  std::string temp;
  try {
    step(EditStep::original_kept);
    /* the last look before the new file is written: a change since the lock is refused here,
       with nothing of the edit on disk, rather than put back after the swap */
    if (!held.is(path) || held.bytes() != original) throw changed();
    temp = write_beside(path, as_bytes(edited), attributes);
    step(EditStep::new_file_written);
    if (signals.pending()) throw interrupted(shown);
    /* the edit goes in and what stood there comes out under the new file's name, in
       one step: if that is not the file checked, or it changed since (a program that
       does not take the lock wrote it), it goes back, and the edit with it */
    if (swap_files(temp, path)) {
      if (!held.is(temp) || held.bytes() != original) {
        swap_files(temp, path);
        throw written_meanwhile();
      }
    } else {
      std::error_code ec;
      if (!held.is(path) || held.bytes() != original) throw changed();
      fs::rename(temp, path, ec);
      if (ec) throw BenchError("cannot write " + shown + ": " + ec.message());
      temp.clear();
      if (std::string now = held.bytes(); now != original) {
        /* written in place between the last look and the rename: that version back */
        replace_file(path, as_bytes(now), attributes);
        throw written_meanwhile();
      }
    }
  } catch (...) {
    if (!temp.empty()) std::remove(temp.c_str());
    std::remove(copy.c_str());
    throw;
  }
  std::remove(temp.c_str());
  return copy;
#endif
}

void write_file_where_none_is(const std::string& path, const std::string& what, const std::string& bytes) {
  const std::string shown = printable(path);
#if defined(_WIN32)
  const IgnoredInterrupts interrupts;
#else
  const HeldSignals signals;
#endif
  const std::string temp = write_beside(path, as_bytes(bytes));
  auto give_up = [&](const std::string& why) {
    std::remove(temp.c_str());
    return BenchError("cannot write " + what + " " + shown + ": " + why);
  };
#if defined(_WIN32)
  /* msvcrt's rename never replaces what stands at the new name */
  if (std::rename(temp.c_str(), path.c_str()) != 0)
    throw give_up(errno == EEXIST || errno == EACCES ? "something stands there now; nothing written"
                                                     : std::strerror(errno));
#else
  if (signals.pending()) {
    std::remove(temp.c_str());
    throw interrupted(shown);
  }
  /* put in only under a free name: a file that appeared since the look stays as it is */
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) {
    const int error = errno;
    if (error == EEXIST) throw give_up("something stands there now; nothing written");
    if (error != EINVAL && error != ENOSYS) throw give_up(std::strerror(error));
    /* a file system without that rename: a second name that must be new, then the first one gone */
    if (::link(temp.c_str(), path.c_str()) != 0)
      throw give_up(errno == EEXIST ? std::string("something stands there now; nothing written")
                                    : std::string(std::strerror(errno)));
    std::remove(temp.c_str());
  }
#endif
}

}  // namespace bench
