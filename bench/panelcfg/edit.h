/*
** Editing a panel.cfg: Morvaltine put into a window by changing one line of the
** text, or adding one, with every other byte left as it was. Pure.
*/
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "bench/panelcfg/panel_cfg.h"

namespace bench::panelcfg {

struct Placement {
  int window = 0;
  int x = 0, y = 0;
  std::optional<int> w, h; /* none: 418 x 366; a width alone keeps the aspect */
};

/* "N,X,Y[,W[,H]]"; none when malformed (a message in *why). */
std::optional<Placement> parse_placement(std::string_view text, std::string* why);

struct Edit {
  std::string error;   /* non-empty: nothing changed, and why */
  std::string text;    /* the whole new file */
  int line = 0;        /* the changed or added line, in the new text */
  bool added = false;  /* a new gauge line rather than a moved one */
  std::string content; /* that line without its ending */
};

/* Moves the window's (first) Morvaltine line to the placement, or adds
   gaugeNN=Morvaltine!Morvaltine, X, Y, W, H after its last gauge line, numbered
   one past its highest gauge number. `panel` is parse_panel(bytes). */
Edit place_morvaltine(std::string_view bytes, const Panel& panel, const Placement& placement);

/* The change as a unified diff, three lines of context; "" when equal. Lines are
   shown without their endings. */
std::string unified_diff(std::string_view before, std::string_view after, const std::string& name);

}  // namespace bench::panelcfg
