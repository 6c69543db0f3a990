/*
** panel's line edits on the command line: the options, and the core's edit of the
** file's text for each.
*/
#include "bench/cli/panel_edit_options.h"

#include <CLI/CLI.hpp>

#include "bench/base/error.h"
#include "bench/panelcfg/edit_ops.h"
#include "bench/panelcfg/text.h"

namespace bench {

namespace {

// Turns the line-edit options into one new text for panel.cfg. The options are bound to a
// PanelEditOptions, checked for form, and parsed again when the edit is applied to the panel, so
// no parsed value is carried between the two steps. Malformed text throws BenchError, through
// `checked` or parse_window_key; an edit that the panel itself refuses comes back in
// PanelEditChange::error. The apply step expects the check to have run before it, with exactly one
// edit set.
template <class T>
T checked(Result<T> r) {
  if (!r) throw BenchError(r.why());
  return std::move(*r);
}

/* --window-key WINDOW,KEY=VALUE: the window's number, and the key and value as
   given (the value may hold commas: window_pos=0.1,0.4); the key's own checks are
   the edit's. */
struct WindowKey {
  int window = 0;
  std::string key, value;
};
WindowKey parse_window_key(const std::string& text) {
  // The '=' is looked for only after the first comma, and later commas stay in the value: in
  // 0,window_pos=0.1,0.4 the comma is at 1 and the '=' at 12, so the key is the 10 characters from
  // 2 and the value is 0.1,0.4.
  const size_t comma = text.find(','), equals = text.find('=', comma == std::string::npos ? 0 : comma);
  const auto window = comma == std::string::npos
                          ? std::nullopt
                          : panelcfg::parse_int(std::string_view(text).substr(0, comma));
  // With no comma `window` is empty and the test stops there. equals == comma + 1 means an empty
  // key, as in 0,=x; an empty value, as in 0,visible=, passes.
  if (!window || *window < 0 || *window > panelcfg::kMaxWindow || equals == std::string::npos ||
      equals == comma + 1)
    throw BenchError("--window-key takes WINDOW,KEY=VALUE, a window number from 0 to " +
                     std::to_string(panelcfg::kMaxWindow) + " (0,window_pos=0.1,0.4), not '" +
                     printable(text) + "'");
  return {*window, text.substr(comma + 1, equals - comma - 1), text.substr(equals + 1)};
}

}  // namespace

void add_panel_edit_options(CLI::App& panel, PanelEditOptions& edits) {
  // CLI11 keeps references to the fields of `edits` and fills them while parsing, so `edits` must
  // outlive the parse.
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
  panel
      .add_option(
          "--window-key", edits.window_key,
          "WINDOW,KEY=VALUE: set a window's window_pos, window_size, size_mm or visible, on its line or "
          "added after its section's last key (0,window_pos=0.1,0.4)")
      ->type_name("WINDOW,KEY=VALUE");
}

void check_panel_edit_options(const PanelEditOptions& edits) {
  const int asked =
      !edits.move.empty() + !edits.remove.empty() + !edits.add_window.empty() + !edits.window_key.empty();
  if (asked > 1) throw BenchError("--move, --remove, --add-window and --window-key: one edit at a time");
  if (edits.with_gauge && edits.add_window.empty()) throw BenchError("--with-gauge goes with --add-window");
  // Parsed for the exception alone; the values are dropped.
  if (!edits.move.empty()) checked(panelcfg::parse_gauge_move(edits.move));
  if (!edits.remove.empty()) checked(panelcfg::parse_gauge_ref(edits.remove, "--remove"));
  if (!edits.add_window.empty()) checked(panelcfg::parse_new_window(edits.add_window));
  if (!edits.window_key.empty()) parse_window_key(edits.window_key);
}

PanelEditChange panel_edit_change(const PanelEditOptions& edits, const panelcfg::Panel& panel,
                                  const std::string& shown) {
  PanelEditChange out;
  panelcfg::LineChange change;
  std::string what;
  // Gives 0 when the gauge line is not found, with the reason left in out.error; both callers
  // below skip their edit on 0.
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
  } else if (!edits.window_key.empty()) {
    const WindowKey k = parse_window_key(edits.window_key);
    change = panelcfg::set_window_key(panel, k.window, k.key, k.value);
    what = change.kind == panelcfg::LineChange::Kind::added ? "added " : "set ";
  } else {
    // Reached when the other three options are empty, so add_window is taken as the edit asked
    // for.
    panelcfg::NewWindow add = checked(panelcfg::parse_new_window(edits.add_window));
    add.gauge = edits.with_gauge;
    change = panelcfg::add_window(panel, add);
    what = "added ";
  }
  // A failed line lookup leaves `change` as constructed, so its reason has to be reported before
  // change.error is looked at.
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
