/*
** Gauge files read for their pictures: a module or a cabinet whole (at most
** 64 MiB), a gauge folder file by file, names matched without case.
*/
#include "bench/cli/gauge_files.h"

#include <filesystem>
#include <set>

#include "bench/base/error.h"
#include "bench/base/result.h"
#include "bench/base/strings.h"
#include "bench/cli/panel_files.h"
#include "bench/load/files.h"

namespace bench {

namespace fs = std::filesystem;

namespace {

// Copies the characters into a byte vector through the two-iterator constructor; an empty string
// gives an empty vector.
std::vector<uint8_t> to_bytes(const std::string& s) { return {s.begin(), s.end()}; }

/* The file's bytes, or why not (too large, unreadable). */
Result<std::vector<uint8_t>> read_bounded(const std::string& path) {
  // The size is looked at first so that an oversized file is refused without being read. When the
  // size cannot be had, ec is set and the read below decides, under the same limit.
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (!ec && size > panelcfg::kMaxGaugeFileBytes) return fail("the file is larger than 64 MiB");
  try {
    // read_input_file reports by throwing; the catch turns that into a failed Result, so one bad
    // gauge file becomes a reason in the report and the other gauges still get their pictures.
    return to_bytes(read_input_file(path, panelcfg::kMaxGaugeFileBytes, "gauge file"));
  } catch (const BenchError& e) {
    return fail(std::string(e.what()));
  }
}

// Chooses the reader by what was found: a directory is read through a callback that fetches files
// by name, a .cab through the same XML reader over the cabinet's files, and any other file as a
// module.
panelcfg::GaugePicture picture_of(const std::string& found, const std::string& gauge) {
  std::error_code ec;
  if (fs::is_directory(found, ec)) {
    // The path is captured by value, so the callback does not depend on the caller's string.
    panelcfg::GaugeFiles files = [found](std::string_view name) -> Result<std::vector<uint8_t>> {
      /* a name inside the gauge's folder: no part of it climbs out */
      bool climbs = name.empty() || name.front() == '/' || name.front() == '\\';
      // Takes the name part by part between slashes of either kind. "a/../b" gives "a", then "..",
      // and is refused; "..x" is an ordinary name. The bound is <= so that an empty part after a
      // trailing slash is still a valid substr.
      for (size_t at = 0; at <= name.size() && !climbs;) {
        size_t end = name.find_first_of("/\\", at);
        if (end == std::string_view::npos) end = name.size();
        climbs = name.substr(at, end - at) == "..";
        at = end + 1;
      }
      if (climbs) return fail("not a file of the gauge's folder");
      std::string path = find_nocase(found, std::string(name));
      if (path.empty()) return fail("no such file in the folder");
      return read_bounded(path);
    };
    return panelcfg::xml_gauge_picture(files, gauge);
  }
  auto bytes = read_bounded(found);
  if (!bytes) return panelcfg::GaugePicture{std::nullopt, "", bytes.why()};
  if (equal_nocase(fs::path(found).extension().string(), ".cab"))
    return panelcfg::xml_gauge_picture(panelcfg::cabinet_files(*bytes), gauge);
  return panelcfg::module_picture(*bytes, gauge);
}

}  // namespace

void read_gauge_pictures(const panelcfg::Panel& panel, panelcfg::PanelLookups& lookups,
                         panelcfg::GaugeImages& images) {
  for (const auto* list : {&panel.windows, &panel.vcockpits})
    for (const panelcfg::Window& w : *list)
      for (const panelcfg::GaugeLine& g : w.gauges) {
        if (g.morvaltine) continue;
        const std::string key = panelcfg::picture_key(g.file, g.gauge);
        auto search = lookups.gauges.find(g.file);
        if (search == lookups.gauges.end() || search->second.found.empty() || lookups.pictures.count(key))
          continue;
        panelcfg::GaugePicture p = picture_of(search->second.found, g.gauge);
        panelcfg::PictureInfo info;
        info.own = p.own();
        info.from = p.from;
        info.reason = p.reason;
        if (p.image) {
          info.width = p.image->width;
          info.height = p.image->height;
          images[key] = std::move(*p.image);
        }
        lookups.pictures[key] = info;
      }
}

}  // namespace bench
