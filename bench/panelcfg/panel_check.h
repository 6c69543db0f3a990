/*
** The panel check over a source, one entry for the command line and the page: the
** panel.cfg read and parsed, its bitmaps and gauge files found as the simulator
** finds them (the panel's folder, then the simulator's Gauges folder), other gauges'
** pictures read from their files as data, the module's gauge names given by the
** caller, and everything resolved. Every name a line gives goes through the
** reader's bounds; one that leaves the simulator's folder is an error at its line
** and is never followed.
*/
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bench/base/image.h"
#include "bench/panelcfg/gauge_picture.h"
#include "bench/panelcfg/panel_cfg.h"
#include "bench/panelcfg/panel_source.h"

namespace bench::panelcfg {

/* panel.cfg is a hand-kept text; one past this is a mistake. */
inline constexpr size_t kMaxPanelBytes = size_t(1) << 20;

/* The largest bitmap of kMaxDesignUnits a side at 32 bits, with its headers. */
inline constexpr size_t kMaxBitmapFileBytes = size_t(kMaxDesignUnits) * kMaxDesignUnits * 4 + 4096;

struct CheckSetup {
  std::string cfg;               /* the panel.cfg's path in the source */
  std::string gauges = "Gauges"; /* the simulator's Gauges folder in the source */
  /* whether the source holds the whole of the simulator's folder: where it holds only
     what a user handed in (the page), a gauge file not among it is not said missing */
  bool whole = true;
  /* the names of the gauges the module offers, where it was opened */
  std::optional<std::vector<std::string>> module_gauges;
};

struct PanelCheck {
  Panel panel;
  PanelLookups lookups;
  GaugeImages pictures;
};

/* The check of `text` as the panel.cfg at setup.cfg (the file as read, or as an
   edit would write it). */
PanelCheck check_panel_text(PanelReader& reader, const CheckSetup& setup, std::string_view text);

/* The window's bitmap decoded through the reader (counted in its budget); none when
   it has none or it cannot be read (the diagnostics say why). */
std::optional<Rgba8Image> read_background(PanelReader& reader, const Window& window);

/* Why an edit of `bytes` would leave a file the reader refuses; empty when none. */
std::string refused_edit(size_t bytes);

/* Of a window's other gauges with their own picture, those that do not fit the
   pixels a window is drawn with (kMaxDesignUnits squared, Morvaltine's boxes
   counted first): they are drawn as boxes. By the lines' numbers. */
std::vector<int> pictures_past_pixel_budget(const Window& window, const GaugeImages* pictures);

}  // namespace bench::panelcfg
