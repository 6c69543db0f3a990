/*
** The panels an aircraft's files name, through the reader.
*/
#include "bench/panelcfg/panel_alias.h"

#include "bench/panelcfg/text.h"

namespace bench::panelcfg {

namespace {

// A path without a slash has the empty string as its folder, so repeated calls on a short path end
// there.
std::string folder_of(const std::string& path) {
  size_t cut = path.rfind('/');
  return cut == std::string::npos ? "" : path.substr(0, cut);
}

}  // namespace

// There are three outcomes: a path, a refusal with its reason, or both empty when no such folder
// or file exists. A refusal is tested first at each lookup, so that it is not reported as merely
// missing.
PanelTarget panel_cfg_in(PanelReader& reader, const std::string& base, std::string_view name) {
  Found folder = reader.find(base, name);
  if (!folder.refused.empty()) return {"", folder.refused};
  if (folder.path.empty() || !folder.folder) return {};
  Found cfg = reader.find(folder.path + "/panel.cfg");
  if (!cfg.refused.empty()) return {"", cfg.refused};
  if (cfg.path.empty() || cfg.folder) return {};
  return {cfg.path, ""};
}

PanelTarget alias_target(PanelReader& reader, const std::string& cfg, std::string_view value) {
  std::string_view v = trim(value);
  // The length test keeps a lone quote from counting as both the opening and the closing one.
  // Blanks inside the quotes are trimmed too, so `" NAME "` gives NAME.
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = trim(v.substr(1, v.size() - 2));
  if (v.empty()) return {};
  /* SIM/Aircraft/NAME/panel/panel.cfg: the Aircraft folder */
  return panel_cfg_in(reader, folder_of(folder_of(folder_of(cfg))), v);
}

// Returns either the path or a diagnostic on the alias's line, not both. `whole` changes only the
// wording: when false, a missing folder may simply not have been supplied, so the message adds
// what to drop.
AliasFollowed follow_alias(PanelReader& reader, const std::string& cfg, const Setting& alias, bool whole) {
  const PanelTarget target = alias_target(reader, cfg, alias.value);
  if (!target.path.empty()) return {target.path, std::nullopt};
  const std::string named = "[fltsim] alias=" + printable_text(alias.value);
  if (!target.refused.empty())
    return {"", diagnostic(alias.line, "path-outside",
                           named + " is not followed: " + target.refused +
                               "; the simulator finds panels only inside its own folder")};
  return {"", diagnostic(alias.line, "alias-missing",
                         named +
                             ": no panel folder with a panel.cfg of that name under the simulator's Aircraft "
                             "folder, so the aircraft shows no panel" +
                             (whole ? ""
                                    : " (it was not given to the page: drop the aircraft's folder with "
                                      "that one, or the Aircraft folder that holds both)"))};
}

// Only builds the message and looks nothing up; stopping at one alias also means two aircraft
// naming each other cannot cause a loop.
Diagnostic alias_not_followed_again(const Setting& alias) {
  return diagnostic(alias.line, "alias",
                    "[fltsim] alias= here too: the bench follows one alias, not a chain");
}

}  // namespace bench::panelcfg
