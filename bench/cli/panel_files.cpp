/*
** Panel files on disk: case-blind lookups in the panel's and the simulator's
** folders, bitmaps read and measured, and the edited panel.cfg written safely.
*/
#include "bench/cli/panel_files.h"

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

namespace bench {

namespace fs = std::filesystem;

namespace {

/* The largest bitmap of kMaxDesignUnits a side at 32 bits, with its headers. */
constexpr size_t kMaxBitmapBytes = size_t(panelcfg::kMaxDesignUnits) * panelcfg::kMaxDesignUnits * 4 + 4096;

// Finds the files a panel names by walking each name part by part through folder listings that
// ignore case, then reads bitmaps for their size or pixels. PanelFileFinder keeps both the
// listings and the answers in its State, so a second look_up repeats no search; find_nocase starts
// with fresh listings on each call. A listing is not refreshed once taken, so a finder can miss
// files that appear later. The spans made here only view their string, which must outlive them.
std::span<const uint8_t> as_bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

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
    // An exact name is answered from the disk itself, without listing the folder.
    if (fs::exists(dir / name, ec)) return name;
    // The normalized path is the key, so a/./b and a/b share one listing. `listed` is true only on
    // the first visit; a folder that cannot be read keeps an empty listing and is not tried again.
    auto [it, listed] = folders_.try_emplace(dir.lexically_normal().string());
    if (listed)
      for (fs::directory_iterator d(dir, ec), end; !ec && d != end; d.increment(ec)) {
        std::string on_disk = d->path().filename().string();
        std::string& kept = it->second[panelcfg::lower_case(on_disk)];
        // Directory order is unspecified, so the smallest name in byte order is kept: of Back.bmp
        // and BACK.BMP, BACK.BMP wins whichever comes first.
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
  // Moves `at` down by one part, using the name as it is on disk, since the next part is looked up
  // inside it. Empty parts are skipped, so a leading or doubled separator changes nothing; ".." is
  // applied directly because directory iteration does not list it.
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
  // The last part has no separator after it, so it is resolved here. An empty name therefore gives
  // the folder itself.
  if (!step(part)) return "";
  return at.lexically_normal().string();
}

}  // namespace

std::string find_nocase(const std::string& dir, const std::string& name) {
  FolderListings listings;
  return find_listed(listings, dir, name);
}

std::string default_gauges_dir(const std::string& panel_cfg) {
  // Worked out on the text of the path alone: SIM/Aircraft/NAME/panel/panel.cfg gives SIM, and a
  // bare panel.cfg gives ../../.. from the current folder.
  fs::path sim = (fs::path(panel_cfg).parent_path() / ".." / ".." / "..").lexically_normal();
  std::string found = find_nocase(sim.string(), "Gauges");
  // The result may name a folder that does not exist; callers must test it.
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

// Defined here because unique_ptr needs the complete State to destroy it.
PanelFileFinder::~PanelFileFinder() = default;

// Returns only what this panel names, although s.found may hold more from earlier calls.
panelcfg::PanelLookups PanelFileFinder::look_up(const panelcfg::Panel& panel) {
  State& s = *state_;
  panelcfg::PanelLookups lookups;
  for (const std::string& name : panelcfg::bitmaps_wanted(panel)) {
    auto known = s.found.bitmaps.find(name);
    if (known == s.found.bitmaps.end()) {
      panelcfg::BitmapInfo info;
      info.path = find_listed(s.listings, s.panel_dir, name);
      // An empty path means the bitmap was not found, and `error` stays empty then; `error` is for
      // a file that was found but not read or measured. Either outcome is remembered like a
      // success.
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
      std::vector<std::string> tried;
      // The order decides which file wins: .gau, .cab, then a plain folder in the panel's folder,
      // and the same three in the Gauges folder. After a hit the remaining forms are neither
      // searched nor recorded.
      for (const std::string& dir : {s.panel_dir, s.gauges_dir})
        for (const char* form : {".gau", ".cab", "/"}) {
          const bool folder = form[0] == '/';
          std::string name = folder ? file : file + form;
          std::string shown =
              (fs::path(dir.empty() ? "." : dir) / name).lexically_normal().string() +
              (folder ? std::string(1, static_cast<char>(fs::path::preferred_separator)) : "");
          std::string hit = search.found.empty() ? find_listed(s.listings, dir, name) : "";
          std::error_code ec;
          // The kind must fit the form: a folder called X.gau is no match, and the search goes on.
          if (!hit.empty() && (folder ? fs::is_directory(hit, ec) : fs::is_regular_file(hit, ec)))
            search.found = hit;
          else if (search.found.empty())
            tried.push_back(shown);
        }
      // The tried paths are kept only for a miss, when there are six of them: three forms in two
      // folders.
      if (search.found.empty()) search.tried = std::move(tried);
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

// Returns the path of the kept original. `original` must be the text the edit was made from, as
// the writer refuses when the file no longer holds it.
std::string write_edited_panel(const std::string& path, const std::string& original,
                               const std::string& edited, bool force,
                               const std::function<void(EditStep)>& meanwhile) {
  return write_edited_file(EditedFile{path, "panel.cfg", kMaxPanelCfgBytes}, original, edited, force,
                           meanwhile);
}

}  // namespace bench
