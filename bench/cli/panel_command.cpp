/*
** panel PANEL_CFG: diagnostics as a compiler prints them (with their codes and
** fix-its), a summary per window, --json, --png of one window with Morvaltine
** rendered live, clicks through the placement, and the two edits: --place puts
** Morvaltine into a window, --fix applies fix-its (each with --dry-run). After an
** edit, everything printed is of the file as written.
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
#include "bench/panelcfg/panel_json.h"
#include "bench/panelcfg/text.h"

namespace bench {

namespace {

using panelcfg::GaugeLine;
using panelcfg::Panel;
using panelcfg::Window;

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

/* What a run asks for, checked before anything is read. */
struct Request {
  std::optional<panelcfg::Placement> placement;
  std::vector<std::string> fix_codes; /* with --fix; empty: all */
  std::optional<int> window;
};

Request check_options(const PanelOptions& options) {
  Request r;
  if (!options.place.empty()) {
    std::string why;
    r.placement = panelcfg::parse_placement(options.place, &why);
    if (!r.placement) throw BenchError(why);
  }
  if (options.fix && r.placement) throw BenchError("--fix and --place: one edit at a time");
  if ((options.dry_run || options.force) && !r.placement && !options.fix)
    throw BenchError(std::string(options.dry_run ? "--dry-run" : "--force") + " goes with --place or --fix");
  if (options.fix)
    for (std::string_view code : panelcfg::split_commas(options.fix_codes)) {
      const auto codes = panelcfg::diagnostic_codes();
      if (std::none_of(codes.begin(), codes.end(), [&](const auto& c) { return c.code == code; }))
        throw BenchError("--fix: '" + printable(code) +
                         "' is not a diagnostic code (they are printed in brackets after each diagnostic)");
      r.fix_codes.emplace_back(code);
    }
  if (!options.window.empty()) {
    r.window = panelcfg::parse_window_number(options.window);
    if (!r.window)
      throw BenchError("--window: '" + printable(options.window) + "' is not a window number from 0 to 63");
  }
  return r;
}

/* The file's text for the terminal: UTF-8 as the JSON has it, control bytes escaped. */
std::string shown_text(const Panel& panel, const std::string& text) {
  return printable(panelcfg::utf8_of(panel, text));
}

void print_diagnostics(const Panel& panel, const std::string& shown, std::ostream& out) {
  for (const panelcfg::Diagnostic& d : panel.diagnostics) {
    out << shown << (d.line > 0 ? ":" + std::to_string(d.line) : std::string()) << ": "
        << panelcfg::severity_name(d.severity) << ": " << panelcfg::utf8_of(panel, d.message) << " ["
        << d.code << "]\n";
    for (const panelcfg::FixLine& f : d.fix)
      out << "  fix-it: line " << f.line << ": " << shown_text(panel, f.text) << "\n";
  }
}

void print_summary(const Panel& panel, std::ostream& out) {
  for (const Window& w : panel.windows) {
    out << window_name(w.number);
    if (w.title_line) out << " \"" << shown_text(panel, w.title) << "\"";
    if (w.line == 0) {
      out << ": no section\n";
      continue;
    }
    out << " (line " << w.line << "): ";
    if (w.width > 0)
      out << w.width << " x " << w.height;
    else
      out << "no size";
    out << ", " << (w.background.empty() ? "no background" : "background " + shown_text(panel, w.background))
        << ", " << w.gauges.size() << " gauge(s)" << (w.created ? "" : ", never shown: " + w.why) << "\n";
    for (const panelcfg::Setting& s : w.settings)
      out << "  " << s.key << "=" << shown_text(panel, s.value) << "\n";
    for (const GaugeLine& g : w.gauges) {
      out << "  " << shown_text(panel, g.key) << " " << shown_text(panel, g.file) << "!"
          << shown_text(panel, g.gauge) << " at " << g.x << ", " << g.y << ", ";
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

void print_counts(const Panel& panel, std::ostream& out) {
  out << panel.count(panelcfg::Severity::error) << " error(s), " << panel.count(panelcfg::Severity::warning)
      << " warning(s), " << panel.count(panelcfg::Severity::note) << " note(s)\n";
}

/* The panel read and resolved: the module's gauge names where it runs here. */
struct Checked {
  Panel panel;
  panelcfg::PanelLookups lookups;
};

Checked check(const std::string& bytes, PanelFileFinder& finder, Session* session) {
  Checked c{panelcfg::parse_panel(bytes), {}};
  c.lookups = finder.look_up(c.panel);
  /* a module that runs in another process is checked for its gauge when it opens there */
  if (session != nullptr && session->in_process()) {
    for (GAUGEHDR* g : session->module().gauges())
      c.lookups.module_gauges.push_back(g->gauge_name ? g->gauge_name : "");
    c.lookups.module_known = true;
  }
  panelcfg::resolve(c.panel, c.lookups);
  return c;
}

/* --place or --fix: the new bytes, or why there are none. */
struct Change {
  std::string error;
  std::string bytes;
  std::string done; /* what was changed, for the report */
  int line = 0;     /* the placed line */
};

Change change_of(const Request& request, const Panel& panel, const std::string& shown) {
  Change c;
  if (request.placement) {
    panelcfg::Edit edit = panelcfg::place_morvaltine(panel, *request.placement);
    c.error = edit.error;
    c.bytes = std::move(edit.text);
    c.line = edit.line;
    c.done = shown + ":" + std::to_string(edit.line) + ": " + (edit.added ? "added " : "moved to ") +
             shown_text(panel, edit.content);
    return c;
  }
  const auto& codes = request.fix_codes;
  panelcfg::Fixes fixes = panelcfg::apply_fixes(panel, [&](const panelcfg::Diagnostic& d) {
    return codes.empty() || std::find(codes.begin(), codes.end(), d.code) != codes.end();
  });
  if (fixes.applied == 0) c.error = "no fix-it to apply; nothing written";
  c.bytes = std::move(fixes.text);
  c.done =
      shown + ": applied " + std::to_string(fixes.applied) + " fix-it(s)" +
      (fixes.skipped ? " (" + std::to_string(fixes.skipped) + " left: they change a line another fix changed)"
                     : "");
  return c;
}

/* The session's frame as JSON, with the clicks delivered. */
nlohmann::ordered_json frame_json(Session& session, const std::vector<WindowClick>& clicks) {
  nlohmann::ordered_json frame = to_json(session.frame());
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
  return frame;
}

nlohmann::ordered_json clicks_json(const std::vector<WindowClick>& clicks, const Window* window) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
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
    list.push_back(k);
  }
  return list;
}

void print_clicks(const std::vector<WindowClick>& clicks, const Window* window, std::ostream& out) {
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
}

/* --place or --fix: the change written (or shown), then the check of the file
   as written. 0 when it was written, 1 when there was nothing to write. */
int edit_command(const PanelOptions& options, const Request& request, const std::string& original,
                 Checked before, PanelFileFinder& finder, Session* session, std::ostream& out) {
  const std::string shown = printable(options.cfg);
  Change change = change_of(request, before.panel, shown);
  if (!change.error.empty()) {
    if (!options.json)
      out << shown << ": "
          << (request.placement ? "error: " + change.error + " [place-refused]" : change.error) << "\n";
    if (request.placement) {
      if (options.json)
        out << dump({{"file", panelcfg::utf8_of(before.panel, options.cfg)}, {"error", change.error}})
            << "\n";
      return 1;
    }
    /* nothing to fix: the check of the file as it stands */
    if (options.json) {
      out << dump(panelcfg::panel_json(before.panel, options.cfg)) << "\n";
    } else {
      print_diagnostics(before.panel, shown, out);
      print_counts(before.panel, out);
    }
    return before.panel.has_errors() ? 1 : 0;
  }
  if (options.dry_run) {
    out << panelcfg::unified_diff(original, change.bytes, shown);
    return 0;
  }
  const std::string copy = write_edited_panel(options.cfg, original, change.bytes, options.force);
  Checked after = check(change.bytes, finder, session);
  if (request.placement) {
    const Window* w = after.panel.window(request.placement->window);
    if (w != nullptr && !w->created) {
      after.panel.diagnostics.push_back(panelcfg::diagnostic(
          change.line, "place-not-created",
          "written into " + window_name(w->number) + ", which the simulator never creates (" + w->why +
              "): the gauge appears once the window does"));
      panelcfg::sort_by_line(after.panel.diagnostics);
    }
  }
  if (options.json) {
    nlohmann::ordered_json j = panelcfg::panel_json(after.panel, options.cfg);
    j["edit"] = {{"done", change.done}, {"kept", copy}};
    if (request.placement) j["edit"]["line"] = change.line;
    out << dump(j) << "\n";
    return 0;
  }
  print_diagnostics(after.panel, shown, out);
  print_summary(after.panel, out);
  out << change.done << "\n"
      << "the original is kept as " << printable(copy) << "\n";
  print_counts(after.panel, out);
  return 0;
}

}  // namespace

int panel_command(const PanelOptions& options, const PanelPainter& painter, std::ostream& out) {
  const Request request = check_options(options);
  const std::string original = read_panel_cfg(options.cfg);
  const std::string shown = printable(options.cfg);
  const std::string panel_dir = std::filesystem::path(options.cfg).parent_path().string();
  PanelFileFinder finder(panel_dir,
                         options.gauges.empty() ? default_gauges_dir(options.cfg) : options.gauges);
  const bool editing = request.placement || options.fix;

  /* the module runs for a check of a panel that holds it, a picture or clicks; an
     edit writes without it, and checks its gauge names where it opens */
  Panel first = panelcfg::parse_panel(original);
  std::unique_ptr<Session> session;
  if (editing && holds_morvaltine(first)) {
    try {
      session = open_session(options.open, options.module, options.x87);
    } catch (const BenchError&) {
      session.reset();
    }
  } else if (!editing && (holds_morvaltine(first) || !options.png.empty() || !options.clicks.empty())) {
    session = open_session(options.open, options.module, options.x87);
  }
  Checked checked = check(original, finder, session.get());
  if (editing)
    return edit_command(options, request, original, std::move(checked), finder, session.get(), out);
  const Panel& panel = checked.panel;

  const Window* window = nullptr;
  if (request.window) {
    window = panel.window(*request.window);
    if (window == nullptr || window->line == 0)
      throw BenchError("--window " + printable(options.window) + ": " + shown + " has no [" +
                       window_name(*request.window) + "] section");
  } else {
    window = panelcfg::default_window(panel);
  }

  std::vector<WindowClick> clicks;
  if (session) {
    for (const SetOption& s : options.sets) session->variables().set(s.id, s.value);
    session->run_frame();
    for (const ClickOption& c : options.clicks) {
      WindowClick click{c, std::nullopt, {}};
      if (window) click.at = panelcfg::gauge_point(*window, c.x, c.y);
      if (click.at) click.result = session->click(click.at->x, click.at->y, c.button, c.hold);
      clicks.push_back(click);
    }
    session->run_frame();
  }

  const int status = panel.has_errors() ? 1 : 0;
  if (!options.png.empty()) {
    if (!painter) throw BenchError("this bench cannot write PNG files; use the native bench");
    if (window == nullptr) throw BenchError(shown + " has no window to draw");
    if (window->width <= 0) {
      print_diagnostics(panel, shown, out);
      out << shown << ": error: " << window_name(window->number) << " has no size; no picture written\n";
      return 1;
    }
    painter(*window, load_background(*window), *session, options.png);
  }

  if (options.json) {
    nlohmann::ordered_json frame;
    if (session) frame = frame_json(*session, clicks);
    nlohmann::ordered_json j = panelcfg::panel_json(panel, options.cfg, session ? &frame : nullptr);
    if (!clicks.empty()) j["clicks"] = clicks_json(clicks, window);
    out << dump(j) << "\n";
    return status;
  }

  print_diagnostics(panel, shown, out);
  print_summary(panel, out);
  print_clicks(clicks, window, out);
  if (!options.png.empty())
    out << "wrote " << printable(options.png) << " (" << window_name(window->number) << ")\n";
  print_counts(panel, out);
  return status;
}

}  // namespace bench
