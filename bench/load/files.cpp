/*
** Reading the user's files, regular and bounded; writing by rename.
*/
#include "bench/load/files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "bench/base/error.h"
#if defined(_WIN32)
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace bench {

namespace {

#if defined(_WIN32)
/* Wine shows a FIFO, a socket or a device as no file at all to the usual calls
   (GetFileAttributes fails with an invalid parameter), yet lists it in its folder. */
bool listed_but_unreadable(const std::string& path) {
  if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES ||
      GetLastError() != ERROR_INVALID_PARAMETER)
    return false;
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA(path.c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return false;
  FindClose(h);
  return true;
}
#endif

InputFileError cannot_read(const std::string& what, const std::string& path, const std::string& why) {
  return {"cannot read " + what + " " + printable(path) + ": " + why, why};
}

InputFileError too_large(const std::string& what, const std::string& path, size_t limit) {
  const std::string larger =
      "larger than " + (limit >= 1024 * 1024 ? std::to_string(limit / (1024 * 1024)) + " MiB"
                                             : std::to_string(limit / 1024) + " KiB");
  return {what + " " + printable(path) + " is " + larger, larger};
}

}  // namespace

std::string not_a_regular_file(const std::string& path) {
  namespace fs = std::filesystem;
  if (path.empty()) return "an empty file name";
  std::error_code ec;
  fs::file_status st = fs::status(path, ec);
#if defined(_WIN32)
  if (st.type() == fs::file_type::not_found && listed_but_unreadable(path))
    return "not a regular file (a FIFO, a socket or a device)";
#endif
  if (st.type() == fs::file_type::not_found) return kNoSuchFile;
  if (ec) return ec.message();
  switch (st.type()) {
    case fs::file_type::regular: return "";
    case fs::file_type::directory: return "a directory, not a file";
    case fs::file_type::fifo: return "not a regular file (a FIFO)";
    case fs::file_type::character:
    case fs::file_type::block: return "not a regular file (a device)";
    case fs::file_type::socket: return "not a regular file (a socket)";
    default: return "not a regular file";
  }
}

std::string read_input_file(const std::string& path, size_t limit, const std::string& what) {
  std::string why = not_a_regular_file(path);
  if (!why.empty()) throw cannot_read(what, path, why);
  /* read in pieces up to one byte past the limit (so a file that grew after the
     check is caught too): memory follows the file, not the limit */
  constexpr size_t kPiece = 64 << 10;
  const size_t most = limit + 1;
  std::string text;
  size_t got = 0;
  auto room = [&] {
    if (got == text.size()) text.resize(std::min(most, text.size() + std::max(kPiece, text.size())));
    return text.size() - got;
  };
#if defined(_WIN32)
  std::ifstream in(path, std::ios::binary);
  if (!in) throw cannot_read(what, path, std::strerror(errno));
  while (got < most) {
    in.read(text.data() + got, static_cast<std::streamsize>(room()));
    if (in.bad()) throw cannot_read(what, path, "read error");
    got += static_cast<size_t>(in.gcount());
    if (in.eof()) break;
  }
#else
  /* O_NONBLOCK: opening a FIFO put there since the check returns at once */
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw cannot_read(what, path, std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw cannot_read(what, path, "not a regular file");
  }
  while (got < most) {
    ssize_t n = ::read(fd, text.data() + got, room());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int error = errno;
      ::close(fd);
      throw cannot_read(what, path, std::strerror(error));
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
#endif
  text.resize(got);
  if (text.size() > limit) throw too_large(what, path, limit);
  return text;
}

std::optional<FileAttributes> file_attributes(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return FileAttributes{static_cast<unsigned>(st.st_mode & 07777), static_cast<long long>(st.st_uid),
                        static_cast<long long>(st.st_gid)};
}

int write_new_file(const std::string& path, std::span<const uint8_t> bytes,
                   const std::optional<FileAttributes>& keep) {
#if defined(_WIN32)
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_BINARY;
#else
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;
#endif
  int fd = ::open(path.c_str(), flags, 0644);
  if (fd < 0) return errno;
  auto give_up = [&](int error) {
    ::close(fd);
    std::remove(path.c_str());
    return error;
  };
  size_t done = 0;
  while (done < bytes.size()) {
    auto n = ::write(fd, bytes.data() + done, static_cast<unsigned>(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return give_up(n < 0 ? errno : ENOSPC);
    done += static_cast<size_t>(n);
  }
#if defined(_WIN32)
  (void)keep; /* Windows files have no such owner and mode */
#else
  if (keep) {
    /* the owner first: giving a file away clears its set-id bits, which the mode then sets */
    if (keep->uid >= 0 && ::fchown(fd, static_cast<uid_t>(keep->uid), static_cast<gid_t>(keep->gid)) != 0 &&
        errno != EPERM)
      return give_up(errno);
    if (::fchmod(fd, static_cast<mode_t>(keep->mode)) != 0) return give_up(errno);
  }
#endif
  if (::close(fd) != 0) {
    int error = errno;
    std::remove(path.c_str());
    return error;
  }
  return 0;
}

std::string write_beside(const std::string& path, std::span<const uint8_t> bytes,
                         const std::optional<FileAttributes>& keep) {
#if defined(_WIN32)
  const int pid = _getpid();
#else
  const int pid = static_cast<int>(getpid());
#endif
  /* a name someone else put there (a symlink too) is skipped, not opened */
  for (int n = 0; n < 100; ++n) {
    std::string temp = path + ".new" + std::to_string(pid) + "-" + std::to_string(n);
    if (int error = write_new_file(temp, bytes, keep); error != EEXIST) {
      if (error != 0) throw BenchError("cannot write " + printable(path) + ": " + std::strerror(error));
      return temp;
    }
  }
  throw BenchError("cannot write " + printable(path) + ": " + std::strerror(EEXIST));
}

void replace_file(const std::string& path, std::span<const uint8_t> bytes,
                  const std::optional<FileAttributes>& keep) {
  /* what stands there is replaced only if it is a file: renaming over a device, a
     FIFO or a folder (as /dev/stdout names) would put a file in its place */
  if (std::string why = not_a_regular_file(path); !why.empty() && why != kNoSuchFile)
    throw BenchError("cannot write " + printable(path) + ": " + why);
  const std::string temp = write_beside(path, bytes, keep);
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::remove(temp.c_str());
    throw BenchError("cannot write " + printable(path) + ": " + ec.message());
  }
}

}  // namespace bench
