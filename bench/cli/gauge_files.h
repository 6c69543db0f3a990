/*
** Other gauges of a panel drawn from their own files: each found module, cabinet
** or gauge folder read as data (bounded, never loaded or run) for the picture of
** the gauge its lines name.
*/
#pragma once

#include "bench/panelcfg/gauge_picture.h"
#include "bench/panelcfg/panel_cfg.h"

namespace bench {

/* Fills lookups.pictures for every line of another gauge whose file was found,
   and `images` with the pictures read. */
void read_gauge_pictures(const panelcfg::Panel& panel, panelcfg::PanelLookups& lookups,
                         panelcfg::GaugeImages& images);

}  // namespace bench
