/*
** What an aircraft's files name as its panel, found through the reader's bounds:
** the panel folder an [fltsim] alias= names under the simulator's Aircraft folder,
** and the panel.cfg of a panel folder. One lookup and one set of texts for the
** command line and the page.
*/
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "bench/panelcfg/panel_cfg.h"
#include "bench/panelcfg/panel_source.h"

namespace bench::panelcfg {

/* A panel.cfg a name gives: its path in the source, or why it is refused (both
   empty: there is none). */
struct PanelTarget {
  std::string path;
  std::string refused;
};

/* The panel.cfg in the folder that `name` gives from the folder `base`. */
PanelTarget panel_cfg_in(PanelReader& reader, const std::string& base, std::string_view name);

/* The panel an alias's value names from the panel.cfg at `cfg`: a panel folder under
   the simulator's Aircraft folder, two levels above the panel's folder (quotes
   around the value are not part of it). */
PanelTarget alias_target(PanelReader& reader, const std::string& cfg, std::string_view value);

/* An alias followed or not: the panel.cfg it names, or the diagnostic at its line
   that says why none is shown. `whole`: whether the source holds the whole of the
   simulator's folder (where it holds only what a user handed in, a missing panel
   may simply not have been given). */
struct AliasFollowed {
  std::string target;
  std::optional<Diagnostic> problem;
};
AliasFollowed follow_alias(PanelReader& reader, const std::string& cfg, const Setting& alias, bool whole);

/* An alias in the panel shown through another's: not followed again. */
Diagnostic alias_not_followed_again(const Setting& alias);

}  // namespace bench::panelcfg
