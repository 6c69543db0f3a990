/*
** The page's files as a source, and the reader: names joined and bounded to the
** simulator's folder, found without case through folder listings kept for the run,
** files read once, one budget for the run.
*/
#include "bench/panelcfg/panel_source.h"

#include <algorithm>

#include "bench/panelcfg/text.h"

namespace bench::panelcfg {

namespace {

// Rounds down to whole MiB: 1.5 MiB reads as "1 MiB".
std::string megabytes(size_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

}  // namespace

// Bytes added again under the same path replace the earlier ones.
void MemorySource::add(std::string path, std::string bytes) { files_[std::move(path)] = std::move(bytes); }

Result<std::string> MemorySource::read(const std::string& path, size_t limit) {
  auto it = files_.find(path);
  if (it == files_.end()) {
    // The map holds files alone, so a path counts as a folder when some file lies below it; list()
    // is asked here just to choose the reason.
    if (list(path)) return fail(std::string("a directory, not a file"));
    return fail(std::string("no such file"));
  }
  if (it->second.size() > limit) return fail(std::string(kTooLarge) + megabytes(limit));
  return it->second;
}

std::optional<std::vector<FolderEntry>> MemorySource::list(const std::string& path) {
  const std::string prefix = path.empty() ? "" : path + "/";
  std::vector<FolderEntry> out;
  // Paths below one folder share its prefix and so stand together in the map's order: the scan
  // starts at the first of them and stops at the first path without the prefix.
  for (auto it = files_.lower_bound(prefix); it != files_.end() && it->first.starts_with(prefix); ++it) {
    const std::string rest = it->first.substr(prefix.size());
    const size_t slash = rest.find('/');
    FolderEntry e{slash == std::string::npos ? rest : rest.substr(0, slash), slash != std::string::npos};
    // A subfolder turns up once for each file below it, one after another: "a/x" and "a/y" give a
    // single entry "a".
    if (out.empty() || out.back().name != e.name) out.push_back(std::move(e));
  }
  // No entries means no such folder, except at the root, which may be empty.
  if (out.empty() && !path.empty()) return std::nullopt;
  return out;
}

PanelReader::PanelReader(PanelSource& source, size_t budget) : source_(source), budget_(budget) {}

Result<std::string> PanelReader::join(std::string_view base, std::string_view name, std::string_view folder) {
  const std::string outside = std::string(folder);
  if (name.size() >= 2 && name[1] == ':') return fail("it names a drive, outside " + outside);
  // push() drops empty parts, so without this test a leading separator would vanish and "/a" would
  // pass for "a".
  if (!name.empty() && (name.front() == '/' || name.front() == '\\'))
    return fail("it is an absolute path, outside " + outside);
  std::vector<std::string> parts;
  auto push = [&](std::string_view part) -> bool {
    if (part.empty() || part == ".") return true;
    if (part == "..") {
      if (parts.empty()) return false;
      parts.pop_back();
      return true;
    }
    parts.emplace_back(part);
    return true;
  };
  // Base and name go onto one stack, so a .. in the name may climb through the base: "A/b/panel"
  // with "../../c/d.bmp" gives "A/c/d.bmp". A .. met with the stack empty is refused at once, even
  // if later parts would lead back in.
  for (std::string_view from : {base, name})
    for (size_t at = 0; at <= from.size();) {
      size_t end = from.find_first_of("/\\", at);
      if (end == std::string_view::npos) end = from.size();
      if (!push(from.substr(at, end - at))) return fail("it climbs out of " + outside);
      at = end + 1;
    }
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : "/") + p;
  return out;
}

Found PanelReader::find(const std::string& path) {
  Found found;
  std::string at;
  bool folder = true;
  for (size_t i = 0; i <= path.size();) {
    size_t end = std::min(path.find('/', i), path.size());
    const std::string part = path.substr(i, end - i);
    i = end + 1;
    if (part.empty()) continue;
    if (!folder) return found; /* a file on the way is no folder */
    // The entry stays empty when the source says it is no folder, so that answer is remembered too
    // and not asked for again.
    auto [it, fresh] = folders_.try_emplace(at);
    if (fresh) {
      ++listings_;
      if (auto names = source_.list(at)) {
        it->second.emplace();
        for (FolderEntry& e : *names) {
          auto& kept = it->second->folded[lower_case(e.name)];
          if (kept.name.empty() || e.name < kept.name) kept = e;
          it->second->exact[e.name] = e;
        }
      }
    }
    if (!it->second) return found;
    /* an exact match wins over the first without case */
    auto hit = it->second->exact.find(part);
    if (hit == it->second->exact.end()) {
      hit = it->second->folded.find(lower_case(part));
      if (hit == it->second->folded.end()) return found;
    }
    // The path is built from the names as the source spells them, which is what read() needs, and
    // a folder asked for in another case shares its listing.
    at += (at.empty() ? "" : "/") + hit->second.name;
    folder = hit->second.folder;
  }
  if (!source_.inside(at)) {
    found.refused = "it leads out of the simulator's folder through a link";
    return found;
  }
  found.path = at;
  found.folder = folder;
  return found;
}

Found PanelReader::find(std::string_view base, std::string_view name) {
  auto path = join(base, name);
  if (!path) return Found{"", path.why(), false};
  return find(*path);
}

Result<std::shared_ptr<const std::string>> PanelReader::read(const std::string& path, size_t limit) {
  auto known = files_.find(path);
  // The first answer for a path stands, failures included, whatever limit a later call gives.
  if (known != files_.end()) return known->second;
  ++reads_;
  // Cannot wrap as long as the source keeps to its limit: read() asks for no more than is left,
  // and spend() checks before it takes.
  const size_t left = budget_ - spent_;
  // The source words both limits alike, so this tells them apart: with 12 MiB left and a limit of
  // 64, a file of 20 MiB fails for the budget, not for its own size.
  const bool budget_bound = left < limit;
  Result<std::shared_ptr<const std::string>> result = fail(std::string());
  auto bytes = source_.read(path, budget_bound ? left : limit);
  if (bytes) {
    spent_ += bytes->size();
    result = std::make_shared<const std::string>(std::move(*bytes));
  } else if (budget_bound && bytes.why().starts_with(PanelSource::kTooLarge)) {
    exceeded_ = true;
    result = fail(past_budget());
  } else {
    result = fail(bytes.why());
  }
  return files_.emplace(path, std::move(result)).first->second;
}

bool PanelReader::spend(size_t bytes, const std::string& what) {
  if (!what.empty())
    if (auto known = spent_for_.find(what); known != spent_for_.end()) return known->second;
  // Compared with what is left, not by adding first, so that a huge `bytes` cannot overflow the
  // sum.
  const bool fits = bytes <= budget_ - spent_;
  if (fits)
    spent_ += bytes;
  else
    exceeded_ = true;
  if (!what.empty()) spent_for_[what] = fits;
  return fits;
}

std::string PanelReader::past_budget() const {
  return "past the " + megabytes(budget_) + " one check reads and decodes in all";
}

}  // namespace bench::panelcfg
