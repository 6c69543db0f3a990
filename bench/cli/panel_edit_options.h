/*
** panel's line edits: --move KEY@WINDOW,X,Y[,W[,H]], --remove KEY@WINDOW,
** --add-window TITLE[,W,H] and --window-key WINDOW,KEY=VALUE, their options and the
** change each makes to the file's bytes (written, or shown with --dry-run, by
** panel's own edit path).
*/
#pragma once

#include <string>

#include "bench/panelcfg/panel_cfg.h"

namespace CLI {
class App;
}

namespace bench {

struct PanelEditOptions {
  std::string move;        /* KEY@WINDOW,X,Y[,W[,H]] */
  std::string remove;      /* KEY@WINDOW */
  std::string add_window;  /* TITLE[,W,H] */
  std::string window_key;  /* WINDOW,KEY=VALUE: window_pos, window_size, size_mm or visible */
  bool with_gauge = false; /* --add-window with Morvaltine in the new window */
  bool any() const { return !move.empty() || !remove.empty() || !add_window.empty() || !window_key.empty(); }
};

void add_panel_edit_options(CLI::App& panel, PanelEditOptions& edits);

/* The options checked before anything is read: BenchError when malformed, or
   when more than one edit is asked. */
void check_panel_edit_options(const PanelEditOptions& edits);

/* The edit on the panel as read: the new bytes and what was done, or why nothing. */
struct PanelEditChange {
  std::string error;
  std::string bytes;
  std::string done; /* "FILE:LINE: what", for the report */
  int line = 0;
};
PanelEditChange panel_edit_change(const PanelEditOptions& edits, const panelcfg::Panel& panel,
                                  const std::string& shown);

}  // namespace bench
