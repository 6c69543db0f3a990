/*
** Editing a panel.cfg: Morvaltine put into a window by changing one line of the
** text, or adding one, and fix-its applied, with every other byte (encoding,
** byte-order mark, line endings) left as it was. Pure.
*/
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/base/result.h"
#include "bench/panelcfg/panel_cfg.h"

namespace bench::panelcfg {

struct Placement {
  int window = 0; /* a target: a window, or a virtual-cockpit sheet (vc_sheet.h) */
  int x = 0, y = 0;
  std::optional<int> w, h; /* none: 418 x 366; a width alone keeps the aspect */
};

/* "N,X,Y[,W[,H]]", or why it is malformed. */
Result<Placement> parse_placement(std::string_view text);

struct Edit {
  std::string error;   /* non-empty: nothing changed, and why */
  std::string text;    /* the whole new file, in its encoding */
  int line = 0;        /* the changed or added line, in the new text */
  bool added = false;  /* a new gauge line rather than a moved one */
  std::string content; /* that line without its ending */
};

/* Moves the window's (first) Morvaltine line to the placement, or adds
   gaugeNN=Morvaltine!Morvaltine, X, Y, W, H after its last gaugeNN line, numbered
   as GaugeNumbers numbers (an error when no number is free). The window needs a
   section; it may be one the simulator never creates. `panel` is parse_panel of
   the file. */
Edit place_morvaltine(const Panel& panel, const Placement& placement);

/* The fix-its of the diagnostics of `codes` (none: any code) at `line` (0: any
   line), in one new text: a diagnostic's lines all, or none when an earlier fix
   changed one of them. */
struct Fixes {
  std::string text;   /* the whole new file, in its encoding */
  size_t applied = 0; /* diagnostics whose fix went in */
  size_t skipped = 0; /* chosen, but overlapping an earlier fix */
};
Fixes apply_fixes(const Panel& panel, const std::vector<std::string>& codes, int line = 0);

/* The change between two versions of a file as a unified diff, three lines of
   context; "" when equal. Lines are shown as UTF-8 without their endings, a
   carriage return in an ending as \r. */
std::string unified_diff(std::string_view before, std::string_view after, const std::string& name);

}  // namespace bench::panelcfg
