/*
** The panel as JSON, one document for `panel --json` and the page: its windows
** and gauges as resolved, its diagnostics with their codes and fix-its, and the
** counts a status line shows. Text from the file is given as UTF-8.
*/
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "bench/panelcfg/panel_cfg.h"

namespace bench::panelcfg {

/* `frame`, when given, goes into every Morvaltine gauge as its "frame". */
nlohmann::ordered_json panel_json(const Panel& panel, const std::string& file_name,
                                  const nlohmann::ordered_json* frame = nullptr);

nlohmann::ordered_json diagnostic_json(const Panel& panel, const Diagnostic& diagnostic);

}  // namespace bench::panelcfg
