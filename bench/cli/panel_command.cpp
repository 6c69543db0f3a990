/*
** panel PANEL_CFG: diagnostics as a compiler prints them (with their codes and
** fix-its), a summary per window, --json, --png of one window with Morvaltine
** rendered live, clicks through the placement, and the two edits: --place puts
** Morvaltine into a window, --fix applies fix-its (each with --dry-run). After an
** edit, everything printed is of the file as written.
*/
#include "bench/cli/panel_command.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <ostream>
#include <set>

#include "bench/base/error.h"
#include "bench/cli/panel_files.h"
#include "bench/cli/panel_install.h"
#include "bench/cli/panel_reading.h"
#include "bench/core/frame_json.h"
#include "bench/core/session.h"
#include "bench/load/files.h"
#include "bench/load/module_file.h"
#include "bench/panelcfg/edit.h"
#include "bench/panelcfg/panel_json.h"
#include "bench/panelcfg/text.h"
#include "bench/panelcfg/vc_sheet.h"
#include "bench/render/renderer.h"

namespace bench {

namespace {

using panelcfg::GaugeLine;
using panelcfg::Panel;
using panelcfg::Window;

// Numbers below 10 get a leading zero, so 3 gives "Window03" and 12 gives "Window12".
std::string window_name(int number) {
  return "Window" + std::string(number < 10 ? "0" : "") + std::to_string(number);
}

/* "Window03" or "VCockpit01" */
std::string drawn_name(const Window& w) {
  // One int names both kinds of target: a window is its own number, a virtual cockpit is
  // kSheetTarget plus its number. Without the offset, VCockpit01 and Window01 would both be 1.
  // request.window and WindowClick::window use the same numbering.
  return panelcfg::target_name(w.vcockpit ? panelcfg::kSheetTarget + w.number : w.number);
}

// Windows and virtual cockpits both count. check_panel uses the answer to decide whether the
// module has to be opened at all.
bool holds_morvaltine(const Panel& panel) {
  for (const auto* list : {&panel.windows, &panel.vcockpits})
    for (const Window& w : *list)
      for (const GaugeLine& g : w.gauges)
        if (g.morvaltine) return true;
  return false;
}

// One --clicks entry and what became of it. `result` means something only when `at` is set; a
// click that missed Morvaltine keeps a default result and is never sent to the session.
struct WindowClick {
  ClickOption option;
  std::optional<panelcfg::GaugePoint> at;
  ClickResult result;
  int window = -1; /* the window clicked; -1: none */
};

/* "3,5": window numbers */
std::set<int> parse_show(const std::string& text) {
  // Being a set, it drops repeats and sorts: "5,3,5" becomes 3, 5. print_screen relies on this to
  // report each missing window once, by number.
  std::set<int> out;
  for (std::string_view part : panelcfg::split_commas(text)) {
    auto n = panelcfg::parse_window_number(part);
    // One bad part refuses the whole list; the good numbers before it are not used.
    if (!n)
      throw BenchError("--show: '" + printable(text) + "' is not a list of window numbers from 0 to 63");
    out.insert(*n);
  }
  // Reached with an empty set when the split gave no parts, a case the loop above has no chance to
  // refuse.
  if (out.empty())
    throw BenchError("--show: '" + printable(text) + "' is not a list of window numbers from 0 to 63");
  return out;
}

/* the first Morvaltine line shown on the screen, and its box there */
std::optional<GaugeLine> morvaltine_on_screen(const Panel& panel, const panelcfg::ScreenLayout& layout) {
  // "First" follows the order of panel.windows, not the drawing order of the layout, so the line
  // reported need not be in the bottom window. Windows that are closed or have no width on the
  // screen are passed over.
  for (const Window& w : panel.windows)
    for (const panelcfg::ScreenWindow& at : layout.windows)
      if (at.number == w.number && at.shown && at.w > 0)
        for (const GaugeLine& g : panelcfg::window_on_screen(w, at).gauges)
          if (g.morvaltine) return g;
  return std::nullopt;
}

// Writes up to four parts: the shown windows with their places, those still closed, the --show
// numbers the layout lacks, and Morvaltine's size. The last three are left out when there is
// nothing to tell.
void print_screen(const Panel& panel, const panelcfg::ScreenLayout& layout, const std::set<int>& show,
                  std::ostream& out) {
  out << "screen " << layout.width << " x " << layout.height << ", bottom to top:";
  bool any = false;
  for (const panelcfg::ScreenWindow& at : layout.windows)
    if (at.shown && at.w > 0) {
      out << (any ? ", " : " ") << window_name(at.number) << " at " << at.x << ", " << at.y << " (" << at.w
          << " x " << at.h << ")";
      any = true;
    }
  out << (any ? "\n" : " no window\n");
  /* by number, as --show takes them (the layout is in drawing order) */
  std::set<int> closed;
  // A window that starts hidden but is shown in this layout is left out, so the list holds what is
  // still closed.
  for (const panelcfg::ScreenWindow& at : layout.windows)
    if (!at.shown && at.hidden_at_start) closed.insert(at.number);
  std::string hidden;
  for (int n : closed) hidden += (hidden.empty() ? "" : ", ") + window_name(n);
  if (!hidden.empty()) out << "hidden at start (--show opens them): " << hidden << "\n";
  /* a window asked for that the screen cannot hold is said, not passed over */
  for (int n : show)
    if (std::none_of(layout.windows.begin(), layout.windows.end(),
                     [&](const panelcfg::ScreenWindow& at) { return at.number == n; }))
      out << "--show " << window_name(n) << ": not on the screen: "
          << (panel.window(n) ? "the simulator never creates it" : "the file has no such window") << "\n";
  // Adding half the divisor before the integer division rounds to the nearest percent. With a
  // kPanelWidth of 400, a box 250 wide gives (25000 + 200) / 400 = 63, where plain division would
  // cut 62.5 down to 62.
  if (auto g = morvaltine_on_screen(panel, layout))
    out << "Morvaltine on a " << layout.width << " \u00D7 " << layout.height << " screen: " << g->box_w
        << " \u00D7 " << g->box_h << " pixels, " << (g->box_w * 100 + kPanelWidth / 2) / kPanelWidth
        << " % of its own size\n";
}

/* What a run asks for, checked before anything is read. */
struct Request {
  std::optional<panelcfg::Placement> placement;
  std::vector<std::string> fix_codes; /* with --fix; empty: all */
  // A target number as parse_target gives it: a window, or kSheetTarget plus a virtual cockpit's
  // number. Unset when no --window was given, and check_panel then takes the default window.
  std::optional<int> window;
  bool edit_ops = false; /* --move, --remove, --add-window or --window-key */
};

// Turns the option texts into a Request and throws BenchError at the first contradiction. On
// return at most one of --place, --fix and the line edits is asked for, which change_of and
// edit_command depend on when they pick a branch.
Request check_options(const PanelOptions& options) {
  Request r;
  if (!options.place.empty()) {
    auto placement = panelcfg::parse_placement(options.place);
    if (!placement) throw BenchError(placement.why());
    r.placement = *placement;
  }
  if (options.fix && r.placement) throw BenchError("--fix and --place: one edit at a time");
  // The line edits are checked even when none is given, before any() is asked, so their own errors
  // come ahead of the "one edit at a time" message.
  check_panel_edit_options(options.edits);
  if (options.edits.any()) {
    if (options.fix || r.placement) throw BenchError("--fix, --place and the line edits: one edit at a time");
    r.edit_ops = true;
  }
  // Both flags change how an edit is written, so without an edit they are refused rather than
  // ignored. When both are given, the message names --dry-run.
  if ((options.dry_run || options.force) && !r.placement && !options.fix && !r.edit_ops)
    throw BenchError(std::string(options.dry_run ? "--dry-run" : "--force") + " goes with --place or --fix");
  if (options.fix)
    for (std::string_view code : panelcfg::split_commas(options.fix_codes)) {
      // Each code must be in the table of known diagnostics. A mistyped one would otherwise match
      // nothing and look like a panel with nothing to fix.
      const auto codes = panelcfg::diagnostic_codes();
      if (std::none_of(codes.begin(), codes.end(), [&](const auto& c) { return c.code == code; }))
        throw BenchError("--fix: '" + printable(code) +
                         "' is not a diagnostic code (they are printed in brackets after each diagnostic)");
      r.fix_codes.emplace_back(code);
    }
  if (!options.window.empty()) {
    // This tests the form of the name. Whether the panel has such a section is known after
    // parsing, and check_panel throws for that later.
    r.window = panelcfg::parse_target(options.window);
    if (!r.window)
      throw BenchError("--window: '" + printable(options.window) +
                       "' is not a window number from 0 to 63 nor a virtual cockpit (vc01)");
  }
  return r;
}

/* The file's text for the terminal: UTF-8 as the JSON has it, control bytes escaped. */
std::string shown_text(const Panel& panel, const std::string& text) {
  return printable(panelcfg::utf8_of(panel, text));
}

void print_diagnostics(const Panel& panel, const std::string& shown, std::ostream& out) {
  // Each diagnostic takes one line, such as "panel.cfg:12: error: ... [code]". A line of 0 stands
  // for the file as a whole and the number is left out: "panel.cfg: error: ...".
  for (const panelcfg::Diagnostic& d : panel.diagnostics) {
    out << shown << (d.line > 0 ? ":" + std::to_string(d.line) : std::string()) << ": "
        << panelcfg::severity_name(d.severity) << ": " << panelcfg::utf8_of(panel, d.message) << " ["
        << d.code << "]\n";
    // A fix-it prints its own line number, which need not be the diagnostic's, and one diagnostic
    // may carry several.
    for (const panelcfg::FixLine& f : d.fix)
      out << "  fix-it: line " << f.line << ": " << shown_text(panel, f.text) << "\n";
  }
}

/* What the window is drawn on: its bitmap, or the colour that fills it (pure black
   is transparent, as in bitmaps) */
std::string background_of(const Panel& panel, const Window& w) {
  // The bitmap wins when a window has both a bitmap and a colour. A colour of 0,0,0 reads the same
  // as none, while 0,0,1 prints "filled with 0,0,1".
  if (!w.background.empty()) return "background " + shown_text(panel, w.background);
  if (!w.background_color || *w.background_color == std::array<uint8_t, 3>{0, 0, 0}) return "no background";
  const auto& c = *w.background_color;
  return "filled with " + std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
}

/* A window's or a sheet's gauge lines, one a line under it. */
void print_gauges(const Panel& panel, const Window& w, std::ostream& out) {
  for (const GaugeLine& g : w.gauges) {
    out << "  " << shown_text(panel, g.key) << " " << shown_text(panel, g.file) << "!"
        << shown_text(panel, g.gauge) << " at " << g.x << ", " << g.y << ", ";
    // Three cases: the size is known, only a width is given and the height follows the gauge's
    // shape, or the line gives neither. In the last two the box really drawn is put in brackets,
    // so a reader can tell it from what the file says.
    if (g.size_known)
      out << g.box_w << " x " << g.box_h;
    else if (g.w)
      out << *g.w << " wide in its own shape (drawn " << g.box_w << " x " << g.box_h << ")";
    else
      out << "its own size (drawn " << g.box_w << " x " << g.box_h << ")";
    out << " (line " << g.line << "): ";
    if (g.morvaltine) out << "runs live; ";
    if (g.picture && g.picture->own) out << "drawn from " << shown_text(panel, g.picture->from) << "; ";
    // An empty `found` means the search failed, and the number of places tried is printed in its
    // stead.
    if (!g.found.empty())
      out << "found " << printable(g.found) << "\n";
    else
      out << "not installed (" << g.tried.size() << " places tried)\n";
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
    // For a window the simulator does not create, `why` holds the reason and ends the line. Its
    // settings and gauges are still printed below.
    out << ", " << background_of(panel, w) << ", " << w.gauges.size() << " gauge(s)"
        << (w.created ? "" : ", never shown: " + w.why) << "\n";
    for (const panelcfg::Setting& s : w.settings)
      out << "  " << s.key << "=" << shown_text(panel, s.value) << "\n";
    print_gauges(panel, w, out);
  }
  for (const Window& v : panel.vcockpits) {
    const panelcfg::Sheet s = panelcfg::sheet_of(v);
    out << panelcfg::target_name(panelcfg::kSheetTarget + v.number) << " (line " << v.line << "): ";
    // Both the sheet and the cockpit itself need a positive width; if either lacks one, the entry
    // says "no size".
    if (s.width > 0 && v.width > 0)
      out << "a sheet of " << s.width << " x " << s.height << " pixels";
    else
      out << "no size";
    // HTML gauges are counted here but have no entry in v.gauges, so the total can exceed the
    // lines that follow: 3 gauges and 2 HTML gauges print "5 gauge(s)" above three lines.
    out << ", " << (s.texture.empty() ? "no texture" : "texture " + shown_text(panel, s.texture)) << ", "
        << v.gauges.size() + static_cast<size_t>(v.html_gauges) << " gauge(s) (--window vc"
        << (v.number < 10 ? "0" : "") << v.number << ")\n";
    print_gauges(panel, v, out);
  }
}

void print_counts(const Panel& panel, std::ostream& out) {
  out << panel.count(panelcfg::Severity::error) << " error(s), " << panel.count(panelcfg::Severity::warning)
      << " warning(s), " << panel.count(panelcfg::Severity::note) << " note(s)\n";
}

/* The panel read and resolved: the module's gauge names where it runs here,
   other gauges' pictures read from their files. */
using Checked = panelcfg::PanelCheck;

Checked check(const std::string& bytes, PanelReading& reading, Session* session) {
  // A copy, because an edit calls this twice with the same reading: the module's names must not
  // stay behind in reading.setup.
  panelcfg::CheckSetup setup = reading.setup;
  /* a module that runs in another process is checked for its gauge when it opens there */
  if (session != nullptr && session->in_process()) {
    // An engaged list, even an empty one, is different from no list: with none, the check has no
    // module names to compare with.
    setup.module_gauges.emplace();
    // A gauge header may have a null name. It becomes "", since a std::string cannot be made from
    // a null pointer.
    for (GAUGEHDR* g : session->module().gauges())
      setup.module_gauges->push_back(g->gauge_name ? g->gauge_name : "");
  }
  return panelcfg::check_panel_text(reading.reader, setup, bytes);
}

/* --place or --fix: the new bytes, or why there are none. */
struct Change {
  std::string error;
  std::string bytes;
  std::string done; /* what was changed, for the report */
  int line = 0;     /* the placed line */
};

Change change_of(const PanelOptions& options, const Request& request, const Panel& panel,
                 const std::string& shown) {
  // Works on the parsed panel and writes no file. An empty `error` means the bytes may be written.
  // With an error, `bytes` can still be filled, and edit_command looks at its size to recognise a
  // result that is too large.
  Change c;
  if (request.edit_ops) {
    PanelEditChange e = panel_edit_change(options.edits, panel, shown);
    return {e.error, std::move(e.bytes), e.done, e.line};
  }
  if (request.placement) {
    panelcfg::Edit edit = panelcfg::place_morvaltine(panel, *request.placement);
    c.error = edit.error;
    c.bytes = std::move(edit.text);
    c.line = edit.line;
    c.done = shown + ":" + std::to_string(edit.line) + ": " + (edit.added ? "added " : "moved to ") +
             shown_text(panel, edit.content);
    // The size is tested when nothing failed before, so the first reason is the one reported. The
    // fixes below keep the same rule.
    if (c.error.empty()) c.error = panelcfg::refused_edit(c.bytes.size());
    return c;
  }
  // An empty list of codes applies every fix-it. Two fixes for one line cannot both go in, so the
  // later one is counted as skipped and `done` reports it; a further run can take it up.
  panelcfg::Fixes fixes = panelcfg::apply_fixes(panel, request.fix_codes);
  if (fixes.applied == 0) c.error = "no fix-it to apply; nothing written";
  c.bytes = std::move(fixes.text);
  if (c.error.empty()) c.error = panelcfg::refused_edit(c.bytes.size());
  c.done =
      shown + ": applied " + std::to_string(fixes.applied) + " fix-it(s)" +
      (fixes.skipped ? " (" + std::to_string(fixes.skipped) + " left: they change a line another fix changed)"
                     : "");
  return c;
}

/* The session's frame as JSON, with the clicks delivered. */
nlohmann::ordered_json frame_json(Session& session, const std::vector<WindowClick>& clicks) {
  // The clicks added here are those that reached the gauge, at the coordinates the session
  // reports. clicks_json lists every click instead, at the coordinates the user typed. Without a
  // delivered click the frame has no "clicks" key.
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

nlohmann::ordered_json clicks_json(const std::vector<WindowClick>& clicks) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const WindowClick& c : clicks) {
    nlohmann::ordered_json k = {{"x", c.option.x}, {"y", c.option.y}};
    // A target number, so a virtual cockpit shows as kSheetTarget plus its number; null when the
    // click hit no window.
    k["window"] = c.window >= 0 ? nlohmann::ordered_json(c.window) : nlohmann::ordered_json(nullptr);
    if (c.at) {
      k["line"] = c.at->line;
      k["gauge_x"] = c.at->x;
      k["gauge_y"] = c.at->y;
      k["area"] = c.result.area;
      k["name"] = c.result.name;  // (the gauge's own names are ASCII)
    } else {
      // A missed click has a null line and none of the gauge_x, gauge_y, area and name keys.
      // Readers should test "line" first.
      k["line"] = nullptr;
    }
    list.push_back(k);
  }
  return list;
}

void print_clicks(const std::vector<WindowClick>& clicks, bool screen, std::ostream& out) {
  for (const WindowClick& c : clicks) {
    out << "click (" << c.option.x << ", " << c.option.y << ") of " << (screen ? "the screen, " : "")
        << (c.window >= 0 ? panelcfg::target_name(c.window) : "no window");
    // A hit can still land on no area of the gauge: area 0 prints "no area", but the calls made
    // are reported all the same.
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
                 Checked before, PanelReading& reading, Session* session, std::ostream& out) {
  const std::string shown = printable(options.cfg);
  Change change = change_of(options, request, before.panel, shown);
  // Told apart because a --fix result over the limit must fail with 1, while a --fix that finds
  // nothing to do goes on to report on the file as it stands.
  const bool too_large = !change.error.empty() && change.bytes.size() > panelcfg::kMaxPanelBytes;
  if (!change.error.empty()) {
    /* a refused placement is a diagnostic of the table like every other */
    const panelcfg::Diagnostic refused = panelcfg::diagnostic(0, "place-refused", change.error);
    if (!options.json)
      out << shown << ": "
          << (request.placement ? std::string(panelcfg::severity_name(refused.severity)) + ": " +
                                      change.error + " [" + std::string(refused.code) + "]"
              : request.edit_ops ? "error: " + change.error
                                 : change.error)
          << "\n";
    // These refusals end the run with 1 and no report on the panel. With --json the error is an
    // object of its own, and "code" is added for a placement, as the other edits have no
    // diagnostic code.
    if (request.placement || request.edit_ops || too_large) {
      if (options.json) {
        nlohmann::ordered_json j = {{"file", panelcfg::utf8_of(before.panel, options.cfg)},
                                    {"error", panelcfg::utf8_of(before.panel, change.error)}};
        if (request.placement) j["code"] = refused.code;
        out << dump(j) << "\n";
      }
      return 1;
    }
    /* nothing to fix: the check of the file as it stands */
    if (options.json) {
      out << dump(panelcfg::panel_json(before.panel, options.cfg)) << "\n";
    } else {
      print_diagnostics(before.panel, shown, out);
      print_counts(before.panel, out);
    }
    // Nothing was written here, so the status is that of a plain check: 1 if the panel has errors,
    // else 0.
    return before.panel.has_errors() ? 1 : 0;
  }
  // Leaves before the write below, so the file is untouched. The diff is plain text, with or
  // without --json.
  if (options.dry_run) {
    out << panelcfg::unified_diff(original, change.bytes, shown);
    return 0;
  }
  // The one write in this function; up to here the change lives in memory. The name returned is
  // that of the kept original, which both reports pass on.
  const std::string copy = write_edited_panel(options.cfg, original, change.bytes, options.force);
  // The new bytes are checked from memory, with the same reader and session as the first check.
  // `before` no longer matches the file from here on.
  Checked after = check(change.bytes, reading, session);
  if (request.placement) {
    const Window* w = after.panel.window(request.placement->window);
    // A placement can succeed in a window the simulator never creates. That is no error, but the
    // gauge would stay invisible, so a diagnostic on the placed line says why.
    if (w != nullptr && !w->created) {
      after.panel.diagnostics.push_back(panelcfg::diagnostic(
          change.line, "place-not-created",
          "written into " + window_name(w->number) + ", which the simulator never creates (" + w->why +
              "): the gauge appears once the window does"));
      // The diagnostic was added at the end; sorting puts it back among those of its line.
      panelcfg::sort_by_line(after.panel.diagnostics);
    }
  }
  if (options.json) {
    nlohmann::ordered_json j = panelcfg::panel_json(after.panel, options.cfg);
    j["edit"] = {{"done", change.done}, {"kept", copy}};
    // A --fix may change several lines, so it has no single line to give.
    if (request.placement || request.edit_ops) j["edit"]["line"] = change.line;
    out << dump(j) << "\n";
    // The status tells that the edit was written. Errors still in the panel are listed but do not
    // change it.
    return 0;
  }
  print_diagnostics(after.panel, shown, out);
  print_summary(after.panel, out);
  out << change.done << "\n"
      << "the original is kept as " << printable(copy) << "\n";
  print_counts(after.panel, out);
  return 0;
}

/* The members of a JSON object as text, without its braces ("" for none). */
std::string members(const nlohmann::ordered_json& object) {
  // Cuts the first and last character: {"a":1} becomes "a":1. The argument must be an object; a
  // null value would dump as "null" and leave "ul".
  const std::string text = dump(object);
  return text.substr(1, text.size() - 2);
}

}  // namespace

/* A panel.cfg checked as another's, through its [fltsim] alias=. */
struct AliasOf {
  std::string file; /* the panel.cfg that holds the alias */
  int line = 0;
  std::string value;
  std::string target; /* the panel.cfg it stands for */
};

// Checks the options, then parses the file once to find an alias and any Morvaltine line. An alias
// hands the whole run to its target through one call of this function. Otherwise the module is
// opened if needed, the panel is checked, and the run ends as an edit, a picture with a report, or
// JSON. Wrong options and unreadable files leave as BenchError.
int check_panel(const PanelOptions& options, const PanelPainter& painter, std::ostream& out,
                const AliasOf* alias_of, nlohmann::ordered_json* capture) {
  const Request request = check_options(options);
  std::optional<std::pair<int, int>> screen_size;
  if (options.screen) {
    // A bare --screen arrives as an empty string and takes the default size; an absent one leaves
    // the optional unset and no layout is made.
    auto size = options.screen->empty()
                    ? Result(std::pair{panelcfg::kDefaultScreenWidth, panelcfg::kDefaultScreenHeight})
                    : panelcfg::parse_screen_size(*options.screen);
    if (!size) throw BenchError("--screen: " + printable(size.why()));
    screen_size = *size;
    if (request.placement || options.fix || request.edit_ops)
      throw BenchError("--screen does not go with --place, --fix or the line edits");
  }
  if (!options.show.empty() && !options.screen) throw BenchError("--show goes with --screen");
  const std::set<int> show = options.show.empty() ? std::set<int>{} : parse_show(options.show);
  // These bytes are kept for the whole run: they are parsed and checked, and an edit needs them
  // for its diff and for the write.
  const std::string original = read_panel_cfg(options.cfg);
  const std::string shown = printable(options.cfg);
  PanelReading reading(options.cfg, options.gauges);
  const bool editing = request.placement || options.fix || request.edit_ops;

  /* the module runs for a check of a panel that holds it, a picture or clicks; an
     edit writes without it, and checks its gauge names where it opens */
  std::optional<panelcfg::Setting> alias;
  bool holds = false;
  {
    /* only what decides the run is kept: the check parses the file again */
    const Panel first = panelcfg::parse_panel(original);
    alias = first.alias;
    holds = holds_morvaltine(first);
  }
  std::optional<panelcfg::Diagnostic> alias_problem;
  // An alias is followed once. If the target has an alias too, alias_of is set by then and the
  // second one becomes a diagnostic, so two files naming each other cannot loop.
  if (alias && !alias_of) {
    const panelcfg::Setting& a = *alias;
    panelcfg::AliasFollowed followed = panelcfg::follow_alias(reading.reader, reading.cfg_path, a, true);
    if (!followed.target.empty()) {
      const std::string target = reading.reader.shown(followed.target);
      // Following the alias here would change a file the user did not name and that other aircraft
      // may share, so the edit is refused and the message gives the file to use.
      if (editing)
        throw BenchError(shown + ":" + std::to_string(a.line) + ": [fltsim] alias=" + printable(a.value) +
                         ": this aircraft shows the panel of " + printable(target) + "; " +
                         (request.placement ? "--place"
                          : options.fix     ? "--fix"
                                            : "the edit") +
                         " would have to change that file, and with it "
                         "every aircraft that shares it: give it directly to change it");
      PanelOptions aliased = options;
      aliased.cfg = target;
      // `of` lives on this stack frame and is passed by pointer, which holds because the call
      // returns before the frame ends.
      const AliasOf of{options.cfg, a.line, a.value, target};
      return check_panel(aliased, painter, out, &of, capture);
    }
    alias_problem = std::move(followed.problem);
  } else if (alias) {
    alias_problem = panelcfg::alias_not_followed_again(*alias);
  }
  std::unique_ptr<Session> session;
  // An edit does not need the module to write. If it cannot be opened, the error is dropped and
  // the check runs without the module's gauge names.
  if (editing && holds) {
    try {
      session = open_session(options.open, options.module, options.x87);
    } catch (const BenchError&) {
      session.reset();
    }
  } else if (!editing && (holds || !options.png.empty() || !options.clicks.empty())) {
    session = open_session(options.open, options.module, options.x87);
  }
  Checked checked = check(original, reading, session.get());
  if (alias_problem) {
    auto& d = checked.panel.diagnostics;
    d.push_back(*alias_problem);
    // The sort is stable: diagnostics of the same line keep the order in which the check gave
    // them.
    std::stable_sort(d.begin(), d.end(), [](const auto& a, const auto& b) { return a.line < b.line; });
  }
  if (editing)
    return edit_command(options, request, original, std::move(checked), reading, session.get(), out);
  std::optional<panelcfg::ScreenLayout> layout;
  if (screen_size) {
    layout = panelcfg::layout_screen(checked.panel, screen_size->first, screen_size->second, show);
    auto& d = checked.panel.diagnostics;
    d.insert(d.end(), layout->notes.begin(), layout->notes.end());
    std::stable_sort(d.begin(), d.end(), [](const auto& a, const auto& b) { return a.line < b.line; });
  }
  const Panel& panel = checked.panel;

  // Points into checked.panel, so it stays valid as long as `checked` does. It is null when no
  // --window was given and the panel has no default window.
  const Window* window = nullptr;
  if (request.window) {
    window = panelcfg::find_target(panel, *request.window);
    if (window == nullptr)
      throw BenchError("--window " + printable(options.window) + ": " + shown + " has no [" +
                       panelcfg::target_name(*request.window) + "] section");
  } else {
    window = panelcfg::default_window(panel);
  }

  std::vector<WindowClick> clicks;
  if (session) {
    // The variables are set before the first frame so that this frame already runs with them and
    // the clicks meet the gauge in that state.
    for (const SetOption& s : options.sets) session->variables().set(s.id, s.value);
    session->run_frame();
    for (const ClickOption& c : options.clicks) {
      WindowClick click{c,
                        std::nullopt,
                        {},
                        window ? (window->vcockpit ? panelcfg::kSheetTarget : 0) + window->number : -1};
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
      // The point is in the gauge's own coordinates by now. Clicks run in the order given, so a
      // later one sees what the earlier ones changed.
      if (click.at) click.result = session->click(click.at->x, click.at->y, c.button, c.hold);
      clicks.push_back(click);
    }
    // A frame after the last click, so that the picture and the JSON show its effect.
    session->run_frame();
  }

  // Taken after the alias problem and the layout's notes have joined the diagnostics, so an error
  // among them counts too.
  const int status = panel.has_errors() ? 1 : 0;
  if (!options.png.empty()) {
    if (!painter) throw BenchError("this bench cannot write PNG files; use the native bench");
    // Holds `reading` by reference, so it may be called during the painter's run but must not be
    // kept beyond this function.
    auto background = [&reading](const Window& w) { return reading.background(w); };
    if (layout) {
      painter(PanelDrawing{panel, nullptr, &*layout, checked.pictures, background}, *session, options.png);
    } else {
      if (window == nullptr)
        throw BenchError(shown + " has no window to draw" +
                         (panel.vcockpits.empty()
                              ? std::string()
                              : "; its virtual cockpit is drawn with --window vc" +
                                    std::string(panel.vcockpits[0].number < 10 ? "0" : "") +
                                    std::to_string(panel.vcockpits[0].number)));
      // Without a size there is nothing to draw, so the run ends with 1. The diagnostics go first,
      // as the cause may be among them.
      if (window->width <= 0) {
        print_diagnostics(panel, shown, out);
        out << shown << ": error: " << drawn_name(*window) << " has no size; no picture written\n";
        return 1;
      }
      /* a sheet is drawn at its texture's size, a window at its design size */
      const Window drawn = panelcfg::drawn_target(*window);
      // `drawn` is a local copy and the drawing holds its address, so the painter must be done
      // with it when it returns. --png alone makes the session open above, hence *session without
      // a test.
      painter(PanelDrawing{panel, &drawn, nullptr, checked.pictures, background}, *session, options.png);
    }
  }

  if (options.json) {
    nlohmann::ordered_json frame;
    if (session) frame = frame_json(*session, clicks);
    // Both start as empty objects, not null, because members() cuts the braces off their text.
    nlohmann::ordered_json front = nlohmann::ordered_json::object(), back = nlohmann::ordered_json::object();
    if (alias_of)
      front["alias"] = {{"line", alias_of->line}, {"target", panelcfg::valid_utf8(alias_of->target)}};
    if (!clicks.empty()) back["clicks"] = clicks_json(clicks);
    if (layout) back["screen"] = panelcfg::screen_json(*layout);
    // For a caller that collects several panels: nothing is printed. ordered_json keeps the order
    // of insertion, so the keys come as alias, panel, then clicks and screen, as in the streamed
    // form below.
    if (capture) {
      *capture = front;
      capture->update(panelcfg::panel_json(panel, options.cfg, session ? &frame : nullptr));
      capture->update(back);
      return status;
    }
    /* written as it is made: a panel of many gauges is never held twice */
    panelcfg::write_panel_json(out, panel, options.cfg, session ? dump(frame) : "", members(front),
                               members(back));
    out << "\n";
    return status;
  }

  // Printed ahead of the diagnostics because their file name and lines belong to the alias's
  // target, not to the file the user gave.
  if (alias_of)
    out << printable(alias_of->file) << ":" << alias_of->line
        << ": note: [fltsim] alias=" << printable(alias_of->value) << ": the simulator shows the panel of "
        << printable(alias_of->target) << " instead; its check follows [alias]\n";
  print_diagnostics(panel, shown, out);
  print_summary(panel, out);
  if (layout) print_screen(panel, *layout, show, out);
  print_clicks(clicks, layout.has_value(), out);
  // `window` cannot be null here without a layout: the drawing step above has thrown in that case.
  if (!options.png.empty())
    out << "wrote " << printable(options.png) << " (" << (layout ? "the screen" : drawn_name(*window))
        << ")\n";
  print_counts(panel, out);
  return status;
}

int panel_command(const PanelOptions& options, const PanelPainter& painter, std::ostream& out) {
  // The callback runs this whole command again with the options it is handed. Those must have
  // `install` off, or the call would come back to this branch.
  if (options.install)
    return install_and_check(
        options, std::filesystem::path(default_module_path("")).parent_path().string(),
        [&](const PanelOptions& rest, std::ostream& to) { return panel_command(rest, painter, to); }, out);
  // With an error code, a path that does not exist gives false instead of an exception. It then
  // goes to check_panel, where reading the file reports it.
  std::error_code ec;
  if (std::filesystem::is_directory(options.cfg, ec)) return aircraft_command(options, painter, out);
  if (!options.variant.empty()) throw BenchError("--variant goes with an aircraft folder");
  return check_panel(options, painter, out, nullptr, nullptr);
}

}  // namespace bench
