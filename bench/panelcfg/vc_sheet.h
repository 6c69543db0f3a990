/*
** A virtual cockpit's texture sheet: a [VCockpitNN] section drawn as the texture the
** cockpit model wears, its gauge lines placed in the units of size_mm on a canvas
** of pixel_size pixels, filled with its background_color. A sheet is one more
** drawable target beside the 2D windows, numbered after them, so that one number
** chooses either in --window, --place and the page. Pure.
*/
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/panelcfg/panel_cfg.h"

namespace bench::panelcfg {

/* A target: a window's number (0 to 63), or kSheetTarget plus a VCockpitNN's NN. */
inline constexpr int kSheetTarget = 1000;
inline bool is_sheet(int target) { return target >= kSheetTarget; }

/* "3", "03", "Window03": a window; "vc01", "vc1", "VCockpit01": a sheet; else none. */
std::optional<int> parse_target(std::string_view text);

/* "Window03" or "VCockpit01". */
std::string target_name(int target);

/* The section a target names, or null (a window without a section among them). */
const Window* find_target(const Panel& panel, int target);

/* What resolve() read of a sheet's keys. */
struct Sheet {
  int width = 0, height = 0; /* the canvas, pixel_size (else size_mm); 0: none */
  std::string texture;       /* texture= as written; empty: none */
};
Sheet sheet_of(const Window& vcockpit);

/* A [VCockpitNN] section's keys read: its units (size_mm, else pixel_size) as the
   window's design size, its background_color, and notes for what is undocumented
   (a key a sheet has no meaning for, the choices the bench makes), once each. */
void resolve_sheet(Window& vcockpit, std::vector<Diagnostic>& out);

/* What a target draws: a window as it stands; a sheet at its canvas size, each
   gauge's box scaled from the lines' units, so Morvaltine is scaled once. */
Window drawn_target(const Window& section);

}  // namespace bench::panelcfg
