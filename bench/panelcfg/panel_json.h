/*
** The panel as JSON, one document for `panel --json` and the page: its windows
** and gauges as resolved, its diagnostics with their codes and fix-its, and the
** counts a status line shows. Text from the file is given as UTF-8.
*/
#pragma once

#include <iosfwd>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "bench/panelcfg/panel_cfg.h"
#include "bench/panelcfg/screen.h"

namespace bench::panelcfg {

/* The document as JSON text; `frame`, when not empty, is the JSON put into every
   Morvaltine gauge as its "frame". */
std::string panel_json_text(const Panel& panel, const std::string& file_name, std::string_view frame = {});

/* The same document written to `to` as it is made, never held whole; `before` and
   `after`, when not empty, are members (JSON text, `"name":value,...`) put first
   and last in it. */
void write_panel_json(std::ostream& to, const Panel& panel, const std::string& file_name,
                      std::string_view frame, std::string_view before, std::string_view after);

/* UTF-8 text as a JSON string, quotes and all. */
std::string json_string(std::string_view text);

/* The window each line of the file belongs to (index: the line, from 1), or -1 for
   the file's own: a [WindowNN] section's lines up to the next header (one the
   simulator cannot read among them), and its WindowNN= line in [Window Titles]; a
   [VCockpitNN]'s lines are its sheet's, kSheetTarget + NN.
   A diagnostic's "window" is its line's, or null when its fix-it changes lines of
   another section (then it is the file's as a whole). */
std::vector<int> line_windows(const Panel& panel);

/* One diagnostic as the document gives it, as a tree. */
nlohmann::ordered_json diagnostic_json(const Panel& panel, const Diagnostic& diagnostic);

/* A screen's layout, for `panel --screen --json` and the page alike: {"size",
   "windows": [{"number", "x", "y", "w", "h", "shown", "hidden"}]} ("hidden": it
   starts hidden). */
nlohmann::ordered_json screen_json(const ScreenLayout& layout);

/* The same document as a tree, for a caller that adds to it. */
nlohmann::ordered_json panel_json(const Panel& panel, const std::string& file_name,
                                  const nlohmann::ordered_json* frame = nullptr);

}  // namespace bench::panelcfg
