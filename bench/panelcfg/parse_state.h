/*
** What the reader hands its checks: the panel as read, with the titles and the
** gauge keys still to be renumbered, and the lines' text for fix-its. Internal to
** bench/panelcfg: parse_panel() reads into it, check_panel() judges it.
*/
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/panelcfg/panel_cfg.h"

namespace bench::panelcfg {

/* A key renumbered later, once every gauge key of its window is known. */
struct Renumber {
  size_t diagnostic;
  int window;
  int line;
  bool misspelt;             /* written as gaugeNN; else the key's own letters kept */
  std::optional<int> wanted; /* kept when free (a misspelt key's own digits) */
};

struct ParseState {
  Panel panel;
  std::map<int, int> title_lines; /* window number → line */
  std::map<int, std::string> titles;
  std::vector<Renumber> renumbers;
  std::vector<std::pair<size_t, int>> title_fixes; /* misspelt title key: diagnostic, number */

  Diagnostic& diag(int line, CodeName code, std::string message);
  std::string_view content(int line) const;
  /* The line with its key (before the first =, blanks kept) replaced. */
  std::string with_key(int line, std::string_view key) const;
};

/* "7" → "07" */
std::string two_digits(int n);
/* The letters before a key's trailing digits, and those digits. */
std::pair<std::string_view, std::string_view> split_digits(std::string_view key);
/* The window of that number in the list, added when there is none. */
Window& window_for(std::vector<Window>& list, int number);

/* What the file's lines say once all are read: windows created or not, title
   gaps, settings, gauge number gaps, and the fix-its that renumber keys. */
void check_panel(ParseState& state);

}  // namespace bench::panelcfg
