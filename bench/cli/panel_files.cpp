/*
** Panel files on disk: case-blind lookups in the panel's and the simulator's
** folders, bitmaps read and measured, and the edited panel.cfg written safely.
*/
#include "bench/cli/panel_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#if !defined(_WIN32)
#include <sys/file.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <span>
#include <system_error>

#include "bench/base/error.h"
#include "bench/base/strings.h"
#include "bench/load/files.h"
#include "bench/panelcfg/bitmap.h"
#include "bench/panelcfg/text.h"
#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace bench {

namespace fs = std::filesystem;

namespace {

/* The largest bitmap of kMaxDesignUnits a side at 32 bits, with its headers. */
constexpr size_t kMaxBitmapBytes = size_t(panelcfg::kMaxDesignUnits) * panelcfg::kMaxDesignUnits * 4 + 4096;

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
/* The panel.cfg being edited, open and under an advisory lock (flock) from the first
   check to the end, so that two edits never interleave; the lock is on the file the
   name stood for when it was locked, which must still be the one the name gives. */
class LockedFile {
 public:
  explicit LockedFile(const std::string& path) : path_(path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) throw BenchError("cannot read panel.cfg " + printable(path) + ": " + std::strerror(errno));
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      ::close(fd_);
      if (error == EWOULDBLOCK)
        throw BenchError(printable(path) +
                         " is being written by another program (it holds the file's lock); "
                         "nothing written");
      throw BenchError("cannot lock " + printable(path) + ": " + std::strerror(error));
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
  /* Its bytes now, whatever name it has; at most one past the panel.cfg limit. */
  std::string bytes() const {
    std::string text(kMaxPanelCfgBytes + 1, '\0');
    size_t got = 0;
    while (got < text.size()) {
      ssize_t n = ::pread(fd_, text.data() + got, text.size() - got, static_cast<off_t>(got));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw BenchError("cannot read panel.cfg " + printable(path_) + ": " + std::strerror(errno));
      if (n == 0) break;
      got += static_cast<size_t>(n);
    }
    text.resize(got);
    return text;
  }

 private:
  std::string path_;
  int fd_ = -1;
};

/* Swaps the two names' files in one step; false where the file system cannot. */
bool swap_files(const std::string& a, const std::string& b) {
  return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}
#endif

}  // namespace

std::string read_panel_cfg(const std::string& path) {
  return read_input_file(path, kMaxPanelCfgBytes, "panel.cfg");
}

namespace {

/* Folders listed once each: a lower-case name → the names on disk, for case-blind
   lookups of many names in the same folders. */
class FolderListings {
 public:
  /* `name` in `dir` without case: an exact match first, else the first of the
     names that match in byte order; empty when there is none. */
  std::string match(const fs::path& dir, const std::string& name) {
    std::error_code ec;
    if (fs::exists(dir / name, ec)) return name;
    auto [it, listed] = folders_.try_emplace(dir.lexically_normal().string());
    if (listed)
      for (fs::directory_iterator d(dir, ec), end; !ec && d != end; d.increment(ec)) {
        std::string on_disk = d->path().filename().string();
        std::string& kept = it->second[panelcfg::lower_case(on_disk)];
        if (kept.empty() || on_disk < kept) kept = on_disk;
      }
    auto hit = it->second.find(panelcfg::lower_case(name));
    return hit == it->second.end() ? "" : hit->second;
  }

 private:
  std::map<std::string, std::map<std::string, std::string>> folders_;
};

std::string find_listed(FolderListings& listings, const std::string& dir, const std::string& name) {
  fs::path at = dir.empty() ? fs::path(".") : fs::path(dir);
  std::string part;
  auto step = [&](const std::string& p) {
    if (p.empty() || p == ".") return true;
    if (p == "..") {
      at /= "..";
      return true;
    }
    std::string hit = listings.match(at, p);
    if (hit.empty()) return false;
    at /= hit;
    return true;
  };
  for (char c : name) {
    if (c == '\\' || c == '/') {
      if (!step(part)) return "";
      part.clear();
    } else {
      part += c;
    }
  }
  if (!step(part)) return "";
  return at.lexically_normal().string();
}

}  // namespace

std::string find_nocase(const std::string& dir, const std::string& name) {
  FolderListings listings;
  return find_listed(listings, dir, name);
}

std::string default_gauges_dir(const std::string& panel_cfg) {
  fs::path sim = (fs::path(panel_cfg).parent_path() / ".." / ".." / "..").lexically_normal();
  std::string found = find_nocase(sim.string(), "Gauges");
  return found.empty() ? (sim / "Gauges").lexically_normal().string() : found;
}

struct PanelFileFinder::State {
  std::string panel_dir, gauges_dir;
  FolderListings listings;
  panelcfg::PanelLookups found; /* every name looked up so far */
};

PanelFileFinder::PanelFileFinder(std::string panel_dir, std::string gauges_dir)
    : state_(std::make_unique<State>()) {
  state_->panel_dir = std::move(panel_dir);
  state_->gauges_dir = std::move(gauges_dir);
}

PanelFileFinder::~PanelFileFinder() = default;

panelcfg::PanelLookups PanelFileFinder::look_up(const panelcfg::Panel& panel) {
  State& s = *state_;
  panelcfg::PanelLookups lookups;
  for (const std::string& name : panelcfg::bitmaps_wanted(panel)) {
    auto known = s.found.bitmaps.find(name);
    if (known == s.found.bitmaps.end()) {
      panelcfg::BitmapInfo info;
      info.path = find_listed(s.listings, s.panel_dir, name);
      if (!info.path.empty()) {
        try {
          std::string bytes = read_input_file(info.path, kMaxBitmapBytes, "bitmap");
          if (auto size = panelcfg::bitmap_size(as_bytes(bytes))) {
            info.width = size->first;
            info.height = size->second;
          } else {
            info.error = size.why();
          }
        } catch (const InputFileError& e) {
          info.error = e.reason(); /* the diagnostic names the bitmap */
        }
      }
      known = s.found.bitmaps.emplace(name, info).first;
    }
    lookups.bitmaps[name] = known->second;
  }
  for (const std::string& file : panelcfg::gauge_files_wanted(panel)) {
    auto known = s.found.gauges.find(file);
    if (known == s.found.gauges.end()) {
      panelcfg::GaugeSearch search;
      for (const std::string& dir : {s.panel_dir, s.gauges_dir})
        for (const char* form : {".gau", ".cab", "/"}) {
          const bool folder = form[0] == '/';
          std::string name = folder ? file : file + form;
          std::string shown =
              (fs::path(dir.empty() ? "." : dir) / name).lexically_normal().string() +
              (folder ? std::string(1, static_cast<char>(fs::path::preferred_separator)) : "");
          std::string hit = search.found.empty() ? find_listed(s.listings, dir, name) : "";
          std::error_code ec;
          if (!hit.empty() && (folder ? fs::is_directory(hit, ec) : fs::is_regular_file(hit, ec)))
            search.found = hit;
          else if (search.found.empty())
            search.tried.push_back(shown);
        }
      if (!search.found.empty()) search.tried.clear();
      known = s.found.gauges.emplace(file, search).first;
    }
    lookups.gauges[file] = known->second;
  }
  return lookups;
}

panelcfg::PanelLookups look_up_panel_files(const panelcfg::Panel& panel, const std::string& panel_dir,
                                           const std::string& gauges_dir) {
  return PanelFileFinder(panel_dir, gauges_dir).look_up(panel);
}

std::optional<Rgba8Image> load_background(const panelcfg::Window& window) {
  if (window.bitmap_path.empty()) return std::nullopt;
  try {
    std::string bytes = read_input_file(window.bitmap_path, kMaxBitmapBytes, "bitmap");
    auto image = panelcfg::decode_bitmap(as_bytes(bytes));
    if (!image) return std::nullopt;
    return std::move(*image);
  } catch (const BenchError&) {
    return std::nullopt;
  }
}

std::string write_edited_panel(const std::string& path, const std::string& original,
                               const std::string& edited, bool force,
                               const std::function<void()>& meanwhile) {
  const std::string shown = printable(path);
  auto changed = [&] { return BenchError(shown + " changed since it was read; nothing written"); };
  [[maybe_unused]] auto written_meanwhile = [&] {
    return BenchError(shown +
                          " was written by another program while this edit was written; its version is "
                          "back in place and nothing of this edit is kept",
                      1);
  };
  if (read_panel_cfg(path) != original) throw changed();
  const std::optional<FileAttributes> attributes = file_attributes(path);
  if (!force) {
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
  /* Windows cannot rename over a file this process holds open: the checks before and
     after the copy are what guards the edit there */
  const std::string copy = keep_original(path, original, attributes);
  try {
    if (read_panel_cfg(path) != original) throw changed();
    if (meanwhile) meanwhile();
    replace_file(path, as_bytes(edited), attributes);
  } catch (...) {
    std::remove(copy.c_str());
    throw;
  }
  return copy;
#else
  LockedFile held(path);
  if (!held.is(path) || held.bytes() != original) throw changed();
  const std::string copy = keep_original(path, original, attributes);
  std::string temp;
  try {
    if (!held.is(path) || held.bytes() != original) throw changed();
    temp = write_beside(path, as_bytes(edited), attributes);
    if (meanwhile) meanwhile();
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

}  // namespace bench
