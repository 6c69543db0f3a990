/*
** panel PANEL_CFG: diagnostics as a compiler prints them, a summary per window,
** --json, --png of one window with Morvaltine rendered live, clicks through the
** placement, and --place (with --dry-run) to put Morvaltine into a window.
*/
#include "bench/cli/panel_command.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <ostream>

#include "bench/base/error.h"
#include "bench/cli/panel_files.h"
#include "bench/core/frame_json.h"
#include "bench/core/session.h"
#include "bench/panelcfg/edit.h"
#include "bench/panelcfg/text.h"

namespace bench {

namespace {

using panelcfg::GaugeLine;
using panelcfg::Panel;
using panelcfg::Window;

/* the file's code page, as JSON's UTF-8 */
std::string u(const std::string& bytes) { return panelcfg::cp1252_to_utf8(bytes); }

/* the file's text for the terminal: UTF-8 as the JSON has it, control bytes escaped */
std::string shown_text(const std::string& bytes) { return printable(u(bytes)); }

std::string window_name(int number) {
  return "Window" + std::string(number < 10 ? "0" : "") + std::to_string(number);
}

bool holds_morvaltine(const Panel& panel) {
  for (const Window& w : panel.windows)
    for (const GaugeLine& g : w.gauges)
      if (g.morvaltine) return true;
  return false;
}

struct WindowClick {
  ClickOption option;
  std::optional<panelcfg::GaugePoint> at;
  ClickResult result;
};

nlohmann::ordered_json gauge_json(const GaugeLine& g, const nlohmann::ordered_json* frame) {
  nlohmann::ordered_json j = {{"number", g.number},  {"line", g.line}, {"file", u(g.file)},
                              {"gauge", u(g.gauge)}, {"x", g.x},       {"y", g.y}};
  /* a width alone on another gauge is known; its height follows that gauge's own
     shape, which only the simulator can tell: null, as for a line with no size */
  j["w"] = g.size_known ? nlohmann::ordered_json(g.box_w)
           : g.w        ? nlohmann::ordered_json(*g.w)
                        : nlohmann::ordered_json(nullptr);
  j["h"] = g.size_known ? nlohmann::ordered_json(g.box_h) : nlohmann::ordered_json(nullptr);
  j["found"] = g.found.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(u(g.found));
  if (g.found.empty()) {
    j["tried"] = nlohmann::ordered_json::array();
    for (const std::string& t : g.tried) j["tried"].push_back(u(t));
  }
  j["runs"] = g.morvaltine;
  if (!g.parameter.empty()) j["parameter"] = u(g.parameter);
  if (g.morvaltine && frame != nullptr) j["frame"] = *frame;
  return j;
}

nlohmann::ordered_json window_json(const Window& w, const nlohmann::ordered_json* frame) {
  nlohmann::ordered_json j = {{"number", w.number}, {"title", u(w.title)}, {"line", w.line}};
  j["size"] =
      w.width > 0 ? nlohmann::ordered_json::array({w.width, w.height}) : nlohmann::ordered_json(nullptr);
  j["background"] =
      w.background.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(u(w.background));
  nlohmann::ordered_json settings = nlohmann::ordered_json::object();
  for (const panelcfg::Setting& s : w.settings) settings[s.key] = u(s.value);
  j["settings"] = settings;
  j["gauges"] = nlohmann::ordered_json::array();
  for (const GaugeLine& g : w.gauges) j["gauges"].push_back(gauge_json(g, frame));
  return j;
}

void print_summary(const Panel& panel, std::ostream& out) {
  for (const Window& w : panel.windows) {
    out << window_name(w.number);
    if (w.title_line) out << " \"" << shown_text(w.title) << "\"";
    if (w.line == 0) {
      out << ": no section\n";
      continue;
    }
    out << " (line " << w.line << "): ";
    if (w.width > 0)
      out << w.width << " x " << w.height;
    else
      out << "no size";
    out << ", " << (w.background.empty() ? "no background" : "background " + shown_text(w.background)) << ", "
        << w.gauges.size() << " gauge(s)\n";
    for (const panelcfg::Setting& s : w.settings) out << "  " << s.key << "=" << shown_text(s.value) << "\n";
    for (const GaugeLine& g : w.gauges) {
      out << "  " << shown_text(g.key) << " " << shown_text(g.file) << "!" << shown_text(g.gauge) << " at "
          << g.x << ", " << g.y << ", ";
      if (g.size_known)
        out << g.box_w << " x " << g.box_h;
      else if (g.w)
        out << *g.w << " wide in its own shape (drawn " << g.box_w << " x " << g.box_h << ")";
      else
        out << "its own size (drawn " << g.box_w << " x " << g.box_h << ")";
      out << " (line " << g.line << "): ";
      if (g.morvaltine) out << "runs live; ";
      if (!g.found.empty())
        out << "found " << printable(g.found) << "\n";
      else
        out << "not installed (" << g.tried.size() << " places tried)\n";
    }
  }
  for (const Window& v : panel.vcockpits)
    out << "VCockpit" << (v.number < 10 ? "0" : "") << v.number << " (line " << v.line
        << "): " << v.gauges.size() << " gauge(s), not drawn\n";
}

}  // namespace

int panel_command(const PanelOptions& options, const PanelPainter& painter, std::ostream& out) {
  const std::string original = read_panel_cfg(options.cfg);
  const std::string shown = printable(options.cfg);
  std::optional<panelcfg::Placement> placement;
  if (!options.place.empty()) {
    std::string why;
    placement = panelcfg::parse_placement(options.place, &why);
    if (!placement) throw BenchError(why);
  } else if (options.dry_run || options.force) {
    throw BenchError(std::string(options.dry_run ? "--dry-run" : "--force") + " goes with --place");
  }
  std::optional<int> chosen;
  if (!options.window.empty()) {
    chosen = panelcfg::parse_window_number(options.window);
    if (!chosen)
      throw BenchError("--window: '" + printable(options.window) + "' is not a window number from 0 to 63");
  }

  Panel panel = panelcfg::parse_panel(original);
  const std::string panel_dir = std::filesystem::path(options.cfg).parent_path().string();
  const std::string gauges_dir = options.gauges.empty() ? default_gauges_dir(options.cfg) : options.gauges;
  panelcfg::PanelLookups lookups = look_up_panel_files(panel, panel_dir, gauges_dir);

  const bool live =
      !placement && (holds_morvaltine(panel) || !options.png.empty() || !options.clicks.empty());
  std::unique_ptr<Session> session;
  if (live) {
    session = open_session(options.open, options.module, options.x87);
    /* a module that runs in another process is checked for its gauge when it opens there */
    if (session->in_process()) {
      for (GAUGEHDR* g : session->module().gauges())
        lookups.module_gauges.push_back(g->gauge_name ? g->gauge_name : "");
      lookups.module_known = true;
    }
  }
  panelcfg::resolve(panel, lookups);

  auto print_diagnostics = [&] {
    for (const panelcfg::Diagnostic& d : panel.diagnostics)
      out << shown << (d.line > 0 ? ":" + std::to_string(d.line) : std::string()) << ": "
          << panelcfg::severity_name(d.severity) << ": " << u(d.message) << "\n";
  };

  if (placement) {
    panelcfg::Edit edit = panelcfg::place_morvaltine(original, panel, *placement);
    if (!edit.error.empty()) {
      out << shown << ": error: " << edit.error << "\n";
      return 1;
    }
    if (options.dry_run) {
      out << panelcfg::unified_diff(original, edit.text, shown);
      return 0;
    }
    print_diagnostics();
    std::string copy = write_edited_panel(options.cfg, original, edit.text, options.force);
    out << shown << ":" << edit.line << ": " << (edit.added ? "added " : "moved to ")
        << printable(edit.content) << "\n"
        << "the original is kept as " << printable(copy) << "\n";
    return 0;
  }

  const Window* window = nullptr;
  if (chosen) {
    window = panel.window(*chosen);
    if (window == nullptr || window->line == 0)
      throw BenchError("--window " + printable(options.window) + ": " + shown + " has no [" +
                       window_name(*chosen) + "] section");
  } else {
    window = panelcfg::default_window(panel);
  }

  std::vector<WindowClick> clicks;
  if (session) {
    for (const SetOption& s : options.sets) session->variables().set(s.id, s.value);
    Session& host = *session;
    host.run_frame();
    for (const ClickOption& c : options.clicks) {
      WindowClick click{c, std::nullopt, {}};
      if (window) click.at = panelcfg::gauge_point(*window, c.x, c.y);
      if (click.at) click.result = host.click(click.at->x, click.at->y, c.button, c.hold);
      clicks.push_back(click);
    }
    host.run_frame();
  }

  int status = panel.has_errors() ? 1 : 0;
  if (!options.png.empty()) {
    if (!painter) throw BenchError("this bench cannot write PNG files; use the native bench");
    if (window == nullptr) throw BenchError(shown + " has no window to draw");
    if (window->width <= 0) {
      print_diagnostics();
      out << shown << ": error: " << window_name(window->number) << " has no size; no picture written\n";
      return 1;
    }
    painter(*window, load_background(*window), *session, options.png);
  }

  nlohmann::ordered_json frame;
  if (session) {
    frame = to_json(session->frame());
    std::vector<ClickResult> delivered;
    for (const WindowClick& c : clicks)
      if (c.at) delivered.push_back(c.result);
    if (!delivered.empty()) {
      frame["clicks"] = nlohmann::ordered_json::array();
      for (const ClickResult& c : delivered)
        frame["clicks"].push_back({{"x", c.x},
                                   {"y", c.y},
                                   {"button", c.button == MouseButton::left ? "left" : "right"},
                                   {"area", c.area},
                                   {"name", c.name},
                                   {"calls", c.calls}});
    }
  }

  if (options.json) {
    nlohmann::ordered_json j;
    j["file"] = u(options.cfg);
    j["windows"] = nlohmann::ordered_json::array();
    for (const Window& w : panel.windows)
      if (w.line != 0) j["windows"].push_back(window_json(w, session ? &frame : nullptr));
    j["vcockpits"] = nlohmann::ordered_json::array();
    for (const Window& v : panel.vcockpits) j["vcockpits"].push_back(window_json(v, nullptr));
    if (!clicks.empty()) {
      j["clicks"] = nlohmann::ordered_json::array();
      for (const WindowClick& c : clicks) {
        nlohmann::ordered_json k = {{"x", c.option.x}, {"y", c.option.y}};
        k["window"] = window ? nlohmann::ordered_json(window->number) : nlohmann::ordered_json(nullptr);
        if (c.at) {
          k["line"] = c.at->line;
          k["gauge_x"] = c.at->x;
          k["gauge_y"] = c.at->y;
          k["area"] = c.result.area;
          k["name"] = c.result.name;  // (the gauge's own names are ASCII)
        } else {
          k["line"] = nullptr;
        }
        j["clicks"].push_back(k);
      }
    }
    j["diagnostics"] = nlohmann::ordered_json::array();
    for (const panelcfg::Diagnostic& d : panel.diagnostics)
      j["diagnostics"].push_back(
          {{"line", d.line}, {"severity", panelcfg::severity_name(d.severity)}, {"message", u(d.message)}});
    out << dump(j) << "\n";
    return status;
  }

  print_diagnostics();
  print_summary(panel, out);
  for (const WindowClick& c : clicks) {
    out << "click (" << c.option.x << ", " << c.option.y << ") of "
        << (window ? window_name(window->number) : "no window");
    if (!c.at)
      out << ": not on Morvaltine\n";
    else
      out << ": line " << c.at->line << " at (" << c.at->x << ", " << c.at->y << ") of the gauge, "
          << (c.result.area ? "area " + std::to_string(c.result.area) + " " + c.result.name : "no area")
          << ", " << c.result.calls << " call(s)\n";
  }
  if (!options.png.empty())
    out << "wrote " << printable(options.png) << " (" << window_name(window->number) << ")\n";
  size_t errors = 0, warnings = 0;
  for (const panelcfg::Diagnostic& d : panel.diagnostics) {
    errors += d.severity == panelcfg::Severity::error;
    warnings += d.severity == panelcfg::Severity::warning;
  }
  out << errors << " error(s), " << warnings << " warning(s)\n";
  return status;
}

}  // namespace bench
