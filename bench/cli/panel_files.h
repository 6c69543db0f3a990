/*
** The files of a panel as the simulator finds them: panel.cfg itself, bitmaps in
** the panel's folder and gauge modules there or in the simulator's Gauges folder,
** names compared without case as on Windows; and writing an edited panel.cfg
** with the original kept beside it.
*/
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/base/image.h"
#include "bench/cli/safe_writer.h"
#include "bench/panelcfg/panel_cfg.h"

namespace bench {

/* panel.cfg is a hand-kept text; one past this is a mistake. */
inline constexpr size_t kMaxPanelCfgBytes = size_t(1) << 20;

/* The whole file; throws BenchError (exit status 2) naming it when it cannot be read. */
std::string read_panel_cfg(const std::string& path);

/* `name` (parts split at \ or /) under `dir`, each part matched without case; an
   exact match wins. Empty when there is none. */
std::string find_nocase(const std::string& dir, const std::string& name);

/* `SIM\Aircraft\NAME\panel\panel.cfg` → `SIM\Gauges`, as the simulator lays them out. */
std::string default_gauges_dir(const std::string& panel_cfg);

/* Looks up every bitmap and gauge file the panel names. */
panelcfg::PanelLookups look_up_panel_files(const panelcfg::Panel& panel, const std::string& panel_dir,
                                           const std::string& gauges_dir);

/* The same lookups for one run: each folder is listed once, and a name looked up
   once, however many panels (the file, then the file as edited) ask for it. */
class PanelFileFinder {
 public:
  PanelFileFinder(std::string panel_dir, std::string gauges_dir);
  ~PanelFileFinder();
  PanelFileFinder(const PanelFileFinder&) = delete;
  PanelFileFinder& operator=(const PanelFileFinder&) = delete;
  /* what `panel` asks for; the module's gauges are left to the caller */
  panelcfg::PanelLookups look_up(const panelcfg::Panel& panel);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

/* The window's bitmap, decoded; none when it has none or it cannot be read (the
   diagnostics say why). */
std::optional<Rgba8Image> load_background(const panelcfg::Window& window);

/* write_edited_file for a panel.cfg (safe_writer.h says how). */
std::string write_edited_panel(const std::string& path, const std::string& original,
                               const std::string& edited, bool force = false,
                               const std::function<void(EditStep)>& meanwhile = {});

}  // namespace bench
