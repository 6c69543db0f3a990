/*
** The disk as a panel check's source.
*/
#include "bench/cli/disk_source.h"

#include <filesystem>
#include <system_error>

#include "bench/base/error.h"
#include "bench/base/strings.h"
#include "bench/load/files.h"

namespace bench {

namespace fs = std::filesystem;

namespace {

/* `path` with every link resolved, as far as it exists */
std::string canonical_of(const fs::path& path) {
  std::error_code ec;
  fs::path c = fs::weakly_canonical(fs::absolute(path, ec), ec);
  return ec ? fs::absolute(path, ec).lexically_normal().string() : c.string();
}

bool under(const std::string& path, const std::string& folder) {
  if (path == folder) return true;
  std::string f = folder;
  if (f.empty() || f.back() != fs::path::preferred_separator) f += fs::path::preferred_separator;
  return path.starts_with(f);
}

}  // namespace

DiskSource::DiskSource(std::string root, std::string gauges)
    : root_(std::move(root)), gauges_(std::move(gauges)) {
  if (root_.empty()) root_ = ".";
  bounds_.push_back(canonical_of(root_));
  if (!gauges_.empty()) bounds_.push_back(canonical_of(gauges_));
}

DiskSource DiskSource::for_panel(const std::string& cfg, const std::string& gauges, std::string& cfg_path) {
  const fs::path given(cfg);
  const fs::path root = (given.parent_path() / ".." / ".." / "..").lexically_normal();
  std::error_code ec;
  const fs::path absolute_cfg = fs::absolute(given, ec).lexically_normal();
  fs::path absolute_root = fs::absolute(root, ec).lexically_normal();
  const fs::path relative = absolute_cfg.lexically_relative(absolute_root);
  cfg_path = relative.generic_string();
  DiskSource source(
      absolute_root == fs::absolute(root, ec).lexically_normal() ? root.string() : absolute_root.string(),
      gauges);
  /* the panel's own folder may be a link into another place: what lies beside the
     file given is inside too */
  source.bounds_.push_back(
      canonical_of((absolute_cfg.parent_path() / ".." / ".." / "..").lexically_normal()));
  return source;
}

std::string DiskSource::disk(const std::string& path) const {
  if (!gauges_.empty() && (path == kGauges || path.starts_with(std::string(kGauges) + "/")))
    return (fs::path(gauges_) / path.substr(std::min(path.size(), std::string(kGauges).size() + 1)))
        .lexically_normal()
        .string();
  return (fs::path(root_) / path).lexically_normal().string();
}

Result<std::string> DiskSource::read(const std::string& path, size_t limit) {
  try {
    return read_input_file(disk(path), limit, "file");
  } catch (const InputFileError& e) {
    return fail(e.reason());
  }
}

std::optional<std::vector<panelcfg::FolderEntry>> DiskSource::list(const std::string& path) {
  std::error_code ec;
  const std::string dir = disk(path);
  if (!fs::is_directory(dir, ec)) return std::nullopt;
  std::vector<panelcfg::FolderEntry> out;
  for (fs::directory_iterator d(dir, ec), end; !ec && d != end; d.increment(ec)) {
    std::error_code kind;
    out.push_back({d->path().filename().string(), d->is_directory(kind)});
  }
  if (path.empty() && !gauges_.empty()) {
    std::erase_if(out, [](const panelcfg::FolderEntry& e) { return equal_nocase(e.name, kGauges); });
    out.push_back({kGauges, true});
  }
  return out;
}

bool DiskSource::inside(const std::string& path) {
  const std::string c = canonical_of(disk(path));
  for (const std::string& b : bounds_)
    if (under(c, b)) return true;
  return false;
}

std::string DiskSource::shown(const std::string& path) const { return disk(path); }

}  // namespace bench
