/*
** One run's reading of a panel on disk: the simulator's folder as the source, the
** reader over it (each file read and each folder listed once, one budget), and what
** an aircraft's files name (an alias's panel, a variant's panel folder) found
** through the same bounds (bench/panelcfg/panel_alias).
*/
#pragma once

#include <optional>
#include <string>

#include "bench/base/image.h"
#include "bench/cli/disk_source.h"
#include "bench/panelcfg/panel_alias.h"
#include "bench/panelcfg/panel_check.h"

namespace bench {

struct PanelReading {
  PanelReading(const std::string& cfg, const std::string& gauges);
  PanelReading(const PanelReading&) = delete;
  PanelReading& operator=(const PanelReading&) = delete;

  std::string cfg_path; /* the panel.cfg in the source */
  DiskSource source;
  panelcfg::PanelReader reader;
  panelcfg::CheckSetup setup;

  /* a window's bitmap, decoded through the reader */
  std::optional<Rgba8Image> background(const panelcfg::Window& window) {
    return panelcfg::read_background(reader, window);
  }
};

/* The panel.cfg of the panel folder `folder` (aircraft.cfg's panel=), through a
   reader of the aircraft's folder (a DiskSource of it): inside that folder only; its
   name on disk, or why it is refused (both empty: there is none). */
panelcfg::PanelTarget variant_panel(panelcfg::PanelReader& aircraft, const std::string& folder);

}  // namespace bench
