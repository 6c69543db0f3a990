/*
** panel PANEL_CFG: diagnostics as a compiler prints them, a summary per window,
** --json, --png of one window with Morvaltine rendered live, clicks through the
** placement, and --place (with --dry-run) to put Morvaltine into a window.
*/
#include "bench/cli/panel_command.h"

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <ostream>
#include <set>

#include "bench/base/error.h"
#include "bench/cli/gauge_files.h"
#include "bench/cli/panel_files.h"
#include "bench/core/frame_json.h"
#include "bench/core/session.h"
#include "bench/panelcfg/edit.h"
#include "bench/panelcfg/text.h"
#include "bench/render/renderer.h"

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
  int window = -1; /* the window clicked; -1: none */
};

nlohmann::ordered_json picture_json(const GaugeLine& g) {
  if (g.morvaltine) return nullptr;
  if (!g.picture)
    return {{"kind", "box"}, {"reason", g.found.empty() ? "its file is not installed" : "not read"}};
  const panelcfg::PictureInfo& p = *g.picture;
  if (!p.own) return {{"kind", "box"}, {"reason", u(p.reason)}};
  return {{"kind", "own"}, {"size", {p.width, p.height}}, {"from", u(p.from)}};
}

/* "3,5": window numbers */
std::set<int> parse_show(const std::string& text) {
  std::set<int> out;
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find(',', at);
    if (end == std::string::npos) end = text.size();
    auto n = panelcfg::parse_window_number(text.substr(at, end - at));
    if (!n)
      throw BenchError("--show: '" + printable(text) + "' is not a list of window numbers from 0 to 63");
    out.insert(*n);
    at = end + 1;
  }
  return out;
}

/* the first Morvaltine line shown on the screen, and its box there */
std::optional<std::pair<const panelcfg::ScreenWindow*, GaugeLine>> morvaltine_on_screen(
    const Panel& panel, const panelcfg::ScreenLayout& layout) {
  for (const Window& w : panel.windows)
    for (const panelcfg::ScreenWindow& at : layout.windows)
      if (at.number == w.number && at.shown && at.w > 0) {
        Window on = panelcfg::window_on_screen(w, at);
        for (const GaugeLine& g : on.gauges)
          if (g.morvaltine) return std::pair{&at, g};
      }
  return std::nullopt;
}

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
  if (!g.morvaltine) j["picture"] = picture_json(g);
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
      if (g.picture && g.picture->own) out << "drawn from " << shown_text(g.picture->from) << "; ";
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
  } else if (options.dry_run) {
    throw BenchError("--dry-run goes with --place");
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
  panelcfg::GaugeImages pictures;
  read_gauge_pictures(panel, lookups, pictures);
  std::optional<std::pair<int, int>> screen_size;
  if (options.screen) {
    std::string why;
    screen_size = options.screen->empty()
                      ? std::pair{panelcfg::kDefaultScreenWidth, panelcfg::kDefaultScreenHeight}
                      : panelcfg::parse_screen_size(*options.screen, &why);
    if (!screen_size) throw BenchError("--screen: " + printable(why));
    if (placement) throw BenchError("--screen does not go with --place");
  }
  if (!options.show.empty() && !options.screen) throw BenchError("--show goes with --screen");
  const std::set<int> show = options.show.empty() ? std::set<int>{} : parse_show(options.show);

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
  std::optional<panelcfg::ScreenLayout> layout;
  if (screen_size) {
    layout = panelcfg::layout_screen(panel, screen_size->first, screen_size->second, show);
    panel.diagnostics.insert(panel.diagnostics.end(), layout->notes.begin(), layout->notes.end());
    std::stable_sort(
        panel.diagnostics.begin(), panel.diagnostics.end(),
        [](const panelcfg::Diagnostic& a, const panelcfg::Diagnostic& b) { return a.line < b.line; });
  }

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
    std::string copy = write_edited_panel(options.cfg, original, edit.text);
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
      WindowClick click{c, std::nullopt, {}, window ? window->number : -1};
      if (layout) {
        /* the screen point, through the window's place and both scalings */
        click.window = -1;
        if (auto hit = panelcfg::screen_point(*layout, c.x, c.y)) {
          click.window = hit->window->number;
          if (const Window* w = panel.window(hit->window->number))
            click.at = panelcfg::gauge_point(panelcfg::window_on_screen(*w, *hit->window), hit->x, hit->y);
        }
      } else if (window) {
        click.at = panelcfg::gauge_point(*window, c.x, c.y);
      }
      if (click.at) click.result = host.click(click.at->x, click.at->y, c.button, c.hold);
      clicks.push_back(click);
    }
    host.run_frame();
  }

  int status = panel.has_errors() ? 1 : 0;
  if (!options.png.empty()) {
    if (!painter) throw BenchError("this bench cannot write PNG files; use the native bench");
    if (layout) {
      painter(PanelDrawing{panel, nullptr, &*layout, pictures}, *session, options.png);
    } else {
      if (window == nullptr) throw BenchError(shown + " has no window to draw");
      if (window->width <= 0) {
        print_diagnostics();
        out << shown << ": error: " << window_name(window->number) << " has no size; no picture written\n";
        return 1;
      }
      painter(PanelDrawing{panel, window, nullptr, pictures}, *session, options.png);
    }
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
        k["window"] = c.window >= 0 ? nlohmann::ordered_json(c.window) : nlohmann::ordered_json(nullptr);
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
    if (layout) {
      nlohmann::ordered_json windows = nlohmann::ordered_json::array();
      for (const panelcfg::ScreenWindow& at : layout->windows)
        windows.push_back(
            {{"number", at.number}, {"x", at.x}, {"y", at.y}, {"w", at.w}, {"h", at.h}, {"shown", at.shown}});
      j["screen"] = {{"size", {layout->width, layout->height}}, {"windows", windows}};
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
  if (layout) {
    out << "screen " << layout->width << " x " << layout->height << ", bottom to top:";
    bool any = false;
    for (const panelcfg::ScreenWindow& at : layout->windows)
      if (at.shown && at.w > 0) {
        out << (any ? ", " : " ") << window_name(at.number) << " at " << at.x << ", " << at.y << " (" << at.w
            << " x " << at.h << ")";
        any = true;
      }
    out << (any ? "\n" : " no window\n");
    std::string hidden;
    for (const panelcfg::ScreenWindow& at : layout->windows)
      if (!at.shown && at.hidden_at_start) hidden += (hidden.empty() ? "" : ", ") + window_name(at.number);
    if (!hidden.empty()) out << "hidden at start (--show opens them): " << hidden << "\n";
    if (auto m = morvaltine_on_screen(panel, *layout))
      out << "Morvaltine on a " << layout->width << " \u00D7 " << layout->height
          << " screen: " << m->second.box_w << " \u00D7 " << m->second.box_h << " pixels, "
          << (m->second.box_w * 100 + kPanelWidth / 2) / kPanelWidth << " % of its own size\n";
  }
  for (const WindowClick& c : clicks) {
    out << "click (" << c.option.x << ", " << c.option.y << ") of " << (layout ? "the screen, " : "")
        << (c.window >= 0 ? window_name(c.window) : "no window");
    if (!c.at)
      out << ": not on Morvaltine\n";
    else
      out << ": line " << c.at->line << " at (" << c.at->x << ", " << c.at->y << ") of the gauge, "
          << (c.result.area ? "area " + std::to_string(c.result.area) + " " + c.result.name : "no area")
          << ", " << c.result.calls << " call(s)\n";
  }
  if (!options.png.empty())
    out << "wrote " << printable(options.png) << " (" << (layout ? "the screen" : window_name(window->number))
        << ")\n";
  size_t errors = 0, warnings = 0;
  for (const panelcfg::Diagnostic& d : panel.diagnostics) {
    errors += d.severity == panelcfg::Severity::error;
    warnings += d.severity == panelcfg::Severity::warning;
  }
  out << errors << " error(s), " << warnings << " warning(s)\n";
  return status;
}

}  // namespace bench
