/*
** Reading the user's files, regular and bounded; writing by rename.
*/
#include "bench/load/files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "bench/base/error.h"
#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace bench {

std::string not_a_regular_file(const std::string& path) {
  namespace fs = std::filesystem;
  if (path.empty()) return "an empty file name";
  std::error_code ec;
  fs::file_status st = fs::status(path, ec);
  if (st.type() == fs::file_type::not_found) return "no such file";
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
  if (!why.empty()) throw BenchError("cannot read " + what + " " + printable(path) + ": " + why);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw BenchError("cannot read " + what + " " + printable(path) + ": " + std::strerror(errno));
  /* read one byte past the limit, so a file that grew after the check is caught too */
  std::string text(limit + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (in.bad()) throw BenchError("cannot read " + what + " " + printable(path) + ": read error");
  text.resize(static_cast<size_t>(in.gcount()));
  if (text.size() > limit)
    throw BenchError(what + " " + printable(path) + " is larger than " + std::to_string(limit / 1024) +
                     " KiB");
  return text;
}

void replace_file(const std::string& path, std::span<const uint8_t> bytes) {
#if defined(_WIN32)
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_BINARY;
  const int pid = 0;
#else
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;
  const int pid = static_cast<int>(getpid());
#endif
  auto fail = [&](const std::string& name, int error) {
    throw BenchError("cannot write " + printable(name) + ": " + std::strerror(error));
  };
  std::string temp;
  int fd = -1;
  /* O_EXCL: a name someone else put there (a symlink too) is skipped, not opened */
  for (int n = 0; n < 100 && fd < 0; ++n) {
    temp = path + ".new" + std::to_string(pid) + "-" + std::to_string(n);
    fd = ::open(temp.c_str(), flags, 0644);
    if (fd < 0 && errno != EEXIST) fail(path, errno);
  }
  if (fd < 0) fail(path, EEXIST);
  size_t done = 0;
  while (done < bytes.size()) {
    auto n = ::write(fd, bytes.data() + done, static_cast<unsigned>(bytes.size() - done));
    if (n <= 0) {
      int error = n < 0 ? errno : ENOSPC;
      ::close(fd);
      std::remove(temp.c_str());
      fail(path, error);
    }
    done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0) {
    int error = errno;
    std::remove(temp.c_str());
    fail(path, error);
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::remove(temp.c_str());
    throw BenchError("cannot write " + printable(path) + ": " + ec.message());
  }
}

}  // namespace bench
