/*
** An aircraft's aircraft.cfg as far as its panels go: each [fltsim.N] entry's
** title= and panel= (none: the folder `panel`, else `panel.NAME`), and the distinct
** panel folders in the order the entries first name them, each with its titles.
** Section names in any case, values quoted or not, comments after them.
** Pure: the caller reads the file. Any encoding panel.cfg may have.
*/
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "bench/panelcfg/panel_cfg.h"

namespace bench::panelcfg {

struct AircraftEntry {
  int number = 0;     /* the N of [fltsim.N] */
  int line = 0;       /* of its header */
  int panel_line = 0; /* of its panel=; 0: none */
  std::string title;
  std::string panel; /* as written; empty: none */
};

struct PanelVariant {
  std::string folder;              /* "panel", "panel.IFR" */
  std::vector<std::string> titles; /* as UTF-8 */
  int line = 0;                    /* the first entry that names it: its panel= line, else header */
};

struct AircraftCfg {
  Encoding encoding = Encoding::code_page;
  std::vector<AircraftEntry> entries; /* in file order; title and panel as the file's text */
  std::vector<PanelVariant> variants;
  std::vector<Diagnostic> diagnostics; /* aircraft-unreadable */
};

AircraftCfg parse_aircraft_cfg(std::string_view bytes);

/* A value as later simulators write it too: spaces around it, "in quotes", a
   comment after it (; or //); the quotes and the comment are not part of it. */
std::string_view cfg_value(std::string_view raw);

/* "" → "panel"; "IFR" → "panel.IFR"; "\"\" ; none" → "panel" */
std::string panel_folder_of(std::string_view panel_value);

/* The variant that NAME picks: its folder ("panel.IFR"), its panel= value ("IFR",
   "" or "panel" for the plain one) or one of its titles, compared without case;
   null when none. */
const PanelVariant* find_variant(const AircraftCfg& aircraft, std::string_view name);

/* The variant's panel folder holds no panel.cfg: the error at the aircraft.cfg line
   that names it (its code variant-no-panel). */
Diagnostic variant_no_panel(const PanelVariant& variant);

}  // namespace bench::panelcfg
