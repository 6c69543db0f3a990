/*
** A panel's reading on disk, and the panels an aircraft's files name.
*/
#include "bench/cli/panel_reading.h"

namespace bench {

PanelReading::PanelReading(const std::string& cfg, const std::string& gauges)
    : source(DiskSource::for_panel(cfg, gauges, cfg_path)), reader(source) {
  setup.cfg = cfg_path;
  setup.gauges = DiskSource::kGauges;
}

panelcfg::PanelTarget variant_panel(panelcfg::PanelReader& aircraft, const std::string& folder) {
  auto inside = panelcfg::PanelReader::join("", folder, "the aircraft's folder");
  if (!inside) return {"", inside.why()};
  panelcfg::PanelTarget target = panelcfg::panel_cfg_in(aircraft, "", *inside);
  if (!target.path.empty()) target.path = aircraft.shown(target.path);
  return target;
}

}  // namespace bench
