/*
** panel's line edits on the command line: the options, and the core's edit of the
** file's text for each.
*/
#include "bench/cli/panel_edit_options.h"

#include <CLI/CLI.hpp>

#include "bench/base/error.h"
#include "bench/panelcfg/edit_ops.h"

namespace bench {

namespace {

template <class T>
T checked(Result<T> r) {
  if (!r) throw BenchError(r.why());
  return std::move(*r);
}

}  // namespace

void add_panel_edit_options(CLI::App& panel, PanelEditOptions& edits) {
  panel
      .add_option("--move", edits.move,
                  "KEY@WINDOW,X,Y[,W[,H]]: give a gauge line new numbers (gauge03@0,120,40)")
      ->type_name("KEY@WINDOW,X,Y[,W[,H]]");
  panel.add_option("--remove", edits.remove, "KEY@WINDOW: remove a gauge line (gauge03@0)")
      ->type_name("KEY@WINDOW");
  panel
      .add_option("--add-window", edits.add_window,
                  "TITLE[,W,H]: add a window (default 418,366) titled after the last, shown at start")
      ->type_name("TITLE[,W,H]");
  panel.add_flag("--with-gauge", edits.with_gauge, "with --add-window: Morvaltine in the new window");
}

void check_panel_edit_options(const PanelEditOptions& edits) {
  const int asked = !edits.move.empty() + !edits.remove.empty() + !edits.add_window.empty();
  if (asked > 1) throw BenchError("--move, --remove and --add-window: one edit at a time");
  if (edits.with_gauge && edits.add_window.empty()) throw BenchError("--with-gauge goes with --add-window");
  if (!edits.move.empty()) checked(panelcfg::parse_gauge_move(edits.move));
  if (!edits.remove.empty()) checked(panelcfg::parse_gauge_ref(edits.remove, "--remove"));
  if (!edits.add_window.empty()) checked(panelcfg::parse_new_window(edits.add_window));
}

PanelEditChange panel_edit_change(const PanelEditOptions& edits, const panelcfg::Panel& panel,
                                  const std::string& shown) {
  PanelEditChange out;
  panelcfg::LineChange change;
  std::string what;
  auto line_of = [&](const panelcfg::GaugeRef& ref) {
    auto line = panelcfg::gauge_key_line(panel, ref.window, ref.key);
    if (!line) out.error = line.why() + "; nothing written";
    return line ? *line : 0;
  };
  if (!edits.move.empty()) {
    const panelcfg::GaugeMove m = checked(panelcfg::parse_gauge_move(edits.move));
    if (int line = line_of(m.gauge)) change = panelcfg::move_gauge(panel, line, m.box);
    what = "moved to ";
  } else if (!edits.remove.empty()) {
    const panelcfg::GaugeRef r = checked(panelcfg::parse_gauge_ref(edits.remove, "--remove"));
    if (int line = line_of(r)) change = panelcfg::remove_gauge(panel, line);
    what = "removed ";
  } else {
    panelcfg::NewWindow add = checked(panelcfg::parse_new_window(edits.add_window));
    add.gauge = edits.with_gauge;
    change = panelcfg::add_window(panel, add);
    what = "added ";
  }
  if (!out.error.empty()) return out;
  if (!change.error.empty()) {
    out.error = change.error;
    return out;
  }
  out.bytes = std::move(change.text);
  out.line = change.line;
  out.done = shown + ":" + std::to_string(change.line) + ": " + what +
             printable(panelcfg::utf8_of(panel, change.content));
  return out;
}

}  // namespace bench
