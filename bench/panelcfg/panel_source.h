/*
** Where a panel check reads: the files of the simulator's folder as a source gives
** them (the disk for the command line, the dropped files for the page), and the one
** reader every check goes through. A path names a file relative to the simulator's
** folder, parts split at '/'. The reader finds names without case as the simulator
** does, refuses any name that leaves the simulator's folder, reads each file and
** lists each folder at most once a run, and holds what a run reads and decodes to
** one budget.
*/
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/base/result.h"

namespace bench::panelcfg {

struct FolderEntry {
  std::string name;
  bool folder = false;
};

class PanelSource {
 public:
  /* How a read past its limit begins its reason ("larger than 64 MiB"). */
  static constexpr std::string_view kTooLarge = "larger than ";
  virtual ~PanelSource() = default;
  /* The bytes of the file at `path` (names exactly as list() gives them), at most
     `limit` of them; or why not, as a clause ("a directory, not a file"). */
  virtual Result<std::string> read(const std::string& path, size_t limit) = 0;
  /* The names in the folder at `path` ("" for the simulator's folder); none when
     it is no folder. */
  virtual std::optional<std::vector<FolderEntry>> list(const std::string& path) = 0;
  /* Whether what `path` names stays inside the simulator's folder (a link on disk
     may point elsewhere). */
  virtual bool inside(const std::string& /*path*/) { return true; }
  /* `path` as the user knows it: on disk, the file's name there. */
  virtual std::string shown(const std::string& path) const { return path; }
};

/* The files a page was given, by their paths relative to the simulator's folder. */
class MemorySource : public PanelSource {
 public:
  void add(std::string path, std::string bytes);
  Result<std::string> read(const std::string& path, size_t limit) override;
  std::optional<std::vector<FolderEntry>> list(const std::string& path) override;

 private:
  std::map<std::string, std::string> files_;
};

/* What one run may read and decode in all: the page's 512 MiB for a folder, on the
   command line as in the page. */
inline constexpr size_t kReadBudget = size_t(512) << 20;

/* How a name goes: found (the path in the source), not there, or refused. */
struct Found {
  std::string path;    /* in the source; empty: not found or refused */
  std::string refused; /* why the name may not be followed, as a clause */
  bool folder = false;
};

class PanelReader {
 public:
  explicit PanelReader(PanelSource& source, size_t budget = kReadBudget);

  /* `name` as a line of the file writes it ('\' or '/' between parts), from the
     folder `base`: the path inside the simulator's folder, or why it is refused
     (it climbs out, is absolute or names a drive), naming the `folder` it leaves. */
  static Result<std::string> join(std::string_view base, std::string_view name,
                                  std::string_view folder = "the simulator's folder");

  /* `path` with each part matched without case (an exact match first): what is
     there, or why it is refused (a link pointing out of the simulator's folder).
     Every folder on the way is listed once a run. */
  Found find(const std::string& path);
  /* join() then find(). */
  Found find(std::string_view base, std::string_view name);

  /* The bytes of a found file, read once a run and counted against the budget; or
     why not. */
  Result<std::shared_ptr<const std::string>> read(const std::string& path, size_t limit);

  /* Takes `bytes` of the budget for a decoded picture; false (and nothing taken)
     past it. With `what`, once a run for it: a picture decoded again (the panel
     checked again after an edit) is not counted twice. */
  bool spend(size_t bytes, const std::string& what = "");
  /* The clause a picture past the budget gives; whether the budget was ever exceeded. */
  std::string past_budget() const;
  bool exceeded() const { return exceeded_; }

  std::string shown(const std::string& path) const { return source_.shown(path); }
  PanelSource& source() { return source_; }

  /* how many reads and listings reached the source (each at most once a path) */
  size_t reads() const { return reads_; }
  size_t listings() const { return listings_; }

 private:
  PanelSource& source_;
  size_t budget_, spent_ = 0;
  bool exceeded_ = false;
  size_t reads_ = 0, listings_ = 0;
  /* a folder's names: as they are, and by lower case (the first in byte order of
     those that differ only in case) */
  struct Listing {
    std::map<std::string, FolderEntry> exact, folded;
  };
  std::map<std::string, std::optional<Listing>> folders_;
  std::map<std::string, Result<std::shared_ptr<const std::string>>> files_;
  std::map<std::string, bool> spent_for_;
};

}  // namespace bench::panelcfg
