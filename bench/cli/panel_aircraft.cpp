/*
** panel AIRCRAFT_FOLDER: each panel folder the aircraft.cfg names (its panel= of
** every variant), checked in turn, or the one --variant names.
*/
#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <ostream>

#include "bench/base/error.h"
#include "bench/cli/panel_command.h"
#include "bench/cli/panel_files.h"
#include "bench/cli/panel_reading.h"
#include "bench/core/frame_json.h"
#include "bench/load/files.h"
#include "bench/panelcfg/aircraft_cfg.h"
#include "bench/panelcfg/text.h"

namespace bench {

/* An aircraft folder: each panel folder its aircraft.cfg names, checked in turn. */
int aircraft_command(const PanelOptions& options, const PanelPainter& painter, std::ostream& out) {
  namespace fs = std::filesystem;
  const std::string dir = options.cfg;
  const std::string cfg = find_nocase(dir, "aircraft.cfg");
  std::error_code ec;
  if (cfg.empty() || !fs::is_regular_file(cfg, ec))
    throw BenchError("cannot read panel.cfg " + printable(dir) +
                     ": a directory, and no aircraft's folder (it holds no aircraft.cfg)");
  const panelcfg::AircraftCfg aircraft =
      panelcfg::parse_aircraft_cfg(read_input_file(cfg, kMaxPanelCfgBytes, "aircraft.cfg"));
  if (aircraft.variants.empty())
    throw BenchError(printable(cfg) + " has no [fltsim.N] entry, so it names no panel");
  std::vector<const panelcfg::PanelVariant*> chosen;
  if (!options.variant.empty()) {
    const panelcfg::PanelVariant* v = panelcfg::find_variant(aircraft, options.variant);
    if (!v) {
      std::string known;
      for (const auto& k : aircraft.variants) known += (known.empty() ? "" : ", ") + k.folder;
      throw BenchError("--variant " + printable(options.variant) + ": " + printable(cfg) +
                       " names no such panel folder or title (it names " + known + ")");
    }
    chosen.push_back(v);
  } else {
    for (const auto& v : aircraft.variants) chosen.push_back(&v);
  }
  const bool one_only = !options.png.empty() || !options.clicks.empty() || !options.place.empty() ||
                        options.fix || options.edits.any();
  if (one_only && chosen.size() > 1)
    throw BenchError(printable(dir) + " has " + std::to_string(chosen.size()) +
                     " panel folders: --png, --click, --place and --fix take one (--variant NAME)");

  DiskSource source(dir);
  panelcfg::PanelReader reader(source);
  int status = 0;
  nlohmann::ordered_json panels = nlohmann::ordered_json::array();
  for (const panelcfg::PanelVariant* v : chosen) {
    PanelOptions one = options;
    const panelcfg::PanelTarget target = variant_panel(reader, v->folder);
    one.cfg = target.path;
    if (one.cfg.empty()) {
      /* a folder that leaves the aircraft's is never followed, nor edited through */
      const std::string message = target.refused.empty()
                                      ? "no " + v->folder + "/panel.cfg in " + dir
                                      : "panel=" + panelcfg::printable_text(v->folder) +
                                            " is not followed: " + target.refused +
                                            "; a panel folder is one of the aircraft's own";
      status = std::max(status, 1);
      if (options.json) {
        nlohmann::ordered_json entry = {
            {"folder", v->folder}, {"titles", v->titles}, {"error", panelcfg::valid_utf8(message)}};
        if (!target.refused.empty()) {
          entry["code"] = "path-outside";
          entry["line"] = v->line;
        }
        panels.push_back(std::move(entry));
      } else {
        out << "== " << printable(v->folder) << ": " << printable(message) << " (aircraft.cfg line "
            << v->line << ")" << (target.refused.empty() ? "" : " [path-outside]") << "\n";
      }
      continue;
    }
    if (options.json) {
      nlohmann::ordered_json doc;
      status = std::max(status, check_panel(one, painter, out, nullptr, &doc));
      nlohmann::ordered_json entry = {{"folder", v->folder}, {"titles", v->titles}};
      entry.update(doc);
      panels.push_back(std::move(entry));
      continue;
    }
    out << "== " << printable(v->folder) << " (";
    for (size_t i = 0; i < v->titles.size(); ++i)
      out << (i ? ", " : "") << "\"" << printable(v->titles[i]) << "\"";
    out << ")\n";
    status = std::max(status, check_panel(one, painter, out, nullptr, nullptr));
  }
  if (options.json)
    out << dump({{"aircraft", panelcfg::valid_utf8(dir)}, {"panels", std::move(panels)}}) << "\n";
  return status;
}

}  // namespace bench
