/*
** Editing any gauge line and any window of a panel.cfg: a line's numbers moved,
** a line removed or duplicated, a window's keys and title set, a window added.
** Each changes one line's bytes, or adds or removes whole lines, and leaves every
** other byte (encoding, byte-order mark, line endings, comments) as it was. Pure.
*/
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "bench/base/result.h"
#include "bench/panelcfg/panel_cfg.h"

namespace bench::panelcfg {

/* What an edit did: the new file, or why there is none. */
struct LineChange {
  enum class Kind { changed, added, removed };
  std::string error; /* non-empty: nothing changed, and why */
  std::string text;  /* the whole new file, in its encoding */
  Kind kind = Kind::changed;
  int line = 0;        /* the line changed or added (in the new text), or removed (in the old) */
  std::string content; /* that line without its ending, in the file's text */
  int window = -1;     /* add_window: the window's number */
};
const char* change_kind_name(LineChange::Kind kind);

/* A gauge line's new numbers: X, Y, and W, H where given (none: as written). */
struct GaugeBox {
  int x = 0, y = 0;
  std::optional<int> w, h;
};

/* The line of gaugeNN ("gauge03", any case) in a window's section: the first
   such key, as the simulator reads the first; 0 and why when there is none. */
Result<int> gauge_key_line(const Panel& panel, int window, std::string_view key);

/* The gauge line at `line` given new numbers: only the fields whose value changes
   are rewritten, a missing W or H appended in the line's own separator. A width
   without a height keeps the gauge's shape (Morvaltine's, its picture's, or the
   line's own W x H) where the line gives a height. `panel` may be resolved. */
LineChange move_gauge(const Panel& panel, int line, const GaugeBox& box);
/* The gauge line at `line` removed with its ending. */
LineChange remove_gauge(const Panel& panel, int line);
/* A copy of the gauge line at `line` under the window's next free number (as
   --place numbers), after the window's last gauge line. */
LineChange duplicate_gauge(const Panel& panel, int line);

/* A window's window_pos, window_size (two numbers: fractions of the screen),
   size_mm (W,H: whole numbers from 1) or visible (0 or 1) set to `value`: its line
   changed where it is, or one added after the section's last key. */
LineChange set_window_key(const Panel& panel, int window, std::string_view key, std::string_view value);
/* A window's title in [Window Titles] (`title` in UTF-8), changed where it is or
   added after the section's last title (a section made at the top when none). */
LineChange set_window_title(const Panel& panel, int window, std::string_view title);

/* A window added: its title numbered after the last in [Window Titles], a section
   with size_mm, window_pos, window_size (its design size on a 1024 x 768 screen, at
   the lower right) and visible=1 after the last window's section, and Morvaltine
   in it at its own size (the largest of its shape that fits) when asked. */
struct NewWindow {
  std::string title; /* UTF-8 */
  int w = 418, h = 366;
  bool gauge = false;
};
LineChange add_window(const Panel& panel, const NewWindow& window);

/* The command line's forms: "gauge03@0" (KEY@WINDOW), "gauge03@0,120,40[,W[,H]]",
   "TITLE[,W,H]". */
struct GaugeRef {
  std::string key;
  int window = 0;
};
Result<GaugeRef> parse_gauge_ref(std::string_view text, std::string_view option);
struct GaugeMove {
  GaugeRef gauge;
  GaugeBox box;
};
Result<GaugeMove> parse_gauge_move(std::string_view text);
Result<NewWindow> parse_new_window(std::string_view text);

}  // namespace bench::panelcfg
