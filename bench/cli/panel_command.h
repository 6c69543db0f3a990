/*
** panel: a panel.cfg checked, its windows summed up, one drawn with Morvaltine
** live in it, and Morvaltine placed by rewriting one line of the file.
*/
#pragma once

#include <functional>
#include <iosfwd>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "bench/base/image.h"
#include "bench/cli/commands.h"
#include "bench/cli/panel_edit_options.h"
#include "bench/core/gauge_source.h"
#include "bench/core/x87_mode.h"
#include "bench/panelcfg/gauge_picture.h"
#include "bench/panelcfg/panel_cfg.h"
#include "bench/panelcfg/screen.h"

namespace bench {

struct PanelOptions {
  std::string module;
  std::string cfg;
  std::string gauges; /* empty: the Gauges folder three levels up */
  std::string window; /* empty: the first window holding Morvaltine */
  std::vector<SetOption> sets;
  std::vector<ClickOption> clicks;   /* in window coordinates, or the screen's with --screen */
  std::optional<std::string> screen; /* --screen [W,H]: "" for the default size */
  std::string show;                  /* N,...: windows opened that start hidden */
  std::string variant;               /* with an aircraft folder: one panel folder, panel= value or title */
  std::string png;
  bool json = false;
  std::string place;
  bool fix = false;
  std::string fix_codes; /* empty: every fix-it */
  bool dry_run = false;
  bool force = false;     /* --place or --fix over a read-only file or a link; --install likewise */
  bool install = false;   /* Morvaltine.gau into the Gauges folder (panel_install.h) */
  PanelEditOptions edits; /* --move, --remove, --add-window */
  X87Mode x87;
  SessionOpener open; /* how the module is opened; empty: in this process */
};

/* What --png draws: one window, or the screen of a layout. */
struct PanelDrawing {
  const panelcfg::Panel& panel;
  const panelcfg::Window* window;       /* null: the screen */
  const panelcfg::ScreenLayout* screen; /* with --screen */
  const panelcfg::GaugeImages& pictures;
  /* a window's bitmap decoded, read through the run's reader */
  std::function<std::optional<Rgba8Image>(const panelcfg::Window&)> background;
};

/* Writes a PNG of the drawing with the session's current frame in its Morvaltine
   boxes; empty where the bench cannot render. */
using PanelPainter = std::function<void(const PanelDrawing&, Session&, const std::string& path)>;

/* 0 no error in the panel (or --place or --fix wrote the file), 1 errors (or
   nothing could be written), 2 the file cannot be read or an option is wrong
   (BenchError). */
int panel_command(const PanelOptions& options, const PanelPainter& painter, std::ostream& out);

/* A panel.cfg checked as another's, through its [fltsim] alias=. */
struct AliasOf;

/* One panel.cfg: printed, or its JSON put in `capture` when given. */
int check_panel(const PanelOptions& options, const PanelPainter& painter, std::ostream& out,
                const AliasOf* alias_of, nlohmann::ordered_json* capture);

/* An aircraft folder: each panel folder its aircraft.cfg names, checked in turn. */
int aircraft_command(const PanelOptions& options, const PanelPainter& painter, std::ostream& out);

}  // namespace bench
