/*
** A panel's reading on disk, and the panels an aircraft's files name.
*/
#include "bench/cli/panel_reading.h"

#include <filesystem>

#include "bench/panelcfg/text.h"

namespace bench {

namespace {

std::string folder_of(const std::string& path) {
  size_t cut = path.rfind('/');
  return cut == std::string::npos ? "" : path.substr(0, cut);
}

/* The panel.cfg in the folder that `name` gives from `base`. */
PanelTarget panel_in(panelcfg::PanelReader& reader, const std::string& base, std::string_view name) {
  panelcfg::Found folder = reader.find(base, name);
  if (!folder.refused.empty()) return {"", folder.refused};
  if (folder.path.empty() || !folder.folder) return {};
  panelcfg::Found cfg = reader.find(folder.path + "/panel.cfg");
  if (!cfg.refused.empty()) return {"", cfg.refused};
  if (cfg.path.empty() || cfg.folder) return {};
  return {reader.shown(cfg.path), ""};
}

}  // namespace

PanelReading::PanelReading(const std::string& cfg, const std::string& gauges)
    : source(DiskSource::for_panel(cfg, gauges, cfg_path)), reader(source) {
  setup.cfg = cfg_path;
  setup.gauges = DiskSource::kGauges;
}

PanelTarget alias_target(PanelReading& reading, const std::string& value) {
  std::string_view v = panelcfg::trim(value);
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = panelcfg::trim(v.substr(1, v.size() - 2));
  if (v.empty()) return {};
  /* SIM/Aircraft/NAME/panel/panel.cfg: the Aircraft folder */
  const std::string aircraft = folder_of(folder_of(folder_of(reading.cfg_path)));
  return panel_in(reading.reader, aircraft, v);
}

PanelTarget variant_panel(panelcfg::PanelReader& aircraft, const std::string& folder) {
  auto inside = panelcfg::PanelReader::join("", folder, "the aircraft's folder");
  if (!inside) return {"", inside.why()};
  return panel_in(aircraft, "", *inside);
}

}  // namespace bench
