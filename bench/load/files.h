/*
** Files the bench reads from the user, which must be regular files (a directory, a
** FIFO or a device is refused before anything reads it) of bounded size, and every
** file it writes, each a new file renamed into place.
*/
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "bench/base/error.h"

namespace bench {

/* What not_a_regular_file says of a name where nothing stands. */
inline constexpr const char* kNoSuchFile = "no such file";

/* Empty when `path` names a regular file; else what it is instead, e.g. "no such
   file", "a directory", "not a regular file (a FIFO)". */
std::string not_a_regular_file(const std::string& path);

/* What read_input_file throws: what() names the file, reason() is the clause after
   its name, for a caller that names the file itself. */
class InputFileError : public BenchError {
 public:
  InputFileError(const std::string& message, std::string reason)
      : BenchError(message), reason_(std::move(reason)) {}
  const std::string& reason() const { return reason_; }

 private:
  std::string reason_;
};

/* The whole file. Throws InputFileError (exit status 2) naming `what` and the path when it
   is not a regular file, cannot be read, or holds more than `limit` bytes. The file is
   opened without waiting and checked again once open, so a FIFO swapped in after the
   first check cannot hang the read. */
std::string read_input_file(const std::string& path, size_t limit, const std::string& what);

/* The access bits and owner of a file, which a file written in its place keeps. */
struct FileAttributes {
  unsigned mode = 0644;
  long long uid = -1, gid = -1; /* -1: the writer's own */
};

/* Those of the regular file at `path`; none where there is none. */
std::optional<FileAttributes> file_attributes(const std::string& path);

/* Creates `path`, which nothing may stand at (an exclusive create, never through a
   symlink), and writes `bytes` to it with `keep`'s mode and owner (the owner where
   this process may give it away; mode 0644 without `keep`). 0, or the error number
   (EEXIST when something stands there); a failed write leaves no half file. */
int write_new_file(const std::string& path, std::span<const uint8_t> bytes,
                   const std::optional<FileAttributes>& keep = std::nullopt);

/* Writes `bytes` to a new file beside `path` (write_new_file, under a name of this
   process's own) and returns its name for the caller to rename into place.
   Throws BenchError (exit status 2) "cannot write PATH: reason". */
std::string write_beside(const std::string& path, std::span<const uint8_t> bytes,
                         const std::optional<FileAttributes>& keep = std::nullopt);

/* Writes `bytes` beside `path` (write_beside) and renames the new file over `path`, so
   that a symlink or a hard link already standing at `path` is replaced, never written
   through, and a failed write leaves no half file. A name that stands for something
   else than a file (a folder, a device, a FIFO, also behind a symlink) is refused, not
   replaced. Throws BenchError (exit status 2) "cannot write PATH: reason". */
void replace_file(const std::string& path, std::span<const uint8_t> bytes,
                  const std::optional<FileAttributes>& keep = std::nullopt);

}  // namespace bench
