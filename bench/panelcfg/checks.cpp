/*
** The checks of a read panel.cfg that need the whole file: which windows the
** simulator creates, gaps in [Window Titles] and in gauge numbers, the window
** settings, and the fix-its that renumber titles and gauge keys.
*/
#include <algorithm>

#include "bench/base/strings.h"
#include "bench/panelcfg/parse_state.h"
#include "bench/panelcfg/text.h"

namespace bench::panelcfg {

namespace {

/* The later titles and their sections renumbered down from the gap, when no
   other section stands at the numbers they take: the title lines, then the
   headers (each in line order, as [Window Titles] comes first in a file). */
void gap_fix(ParseState& s, Diagnostic& d, int expected) {
  std::vector<FixLine> fix, headers;
  int to = expected;
  for (auto [n, line] : s.title_lines) {
    if (n < expected) continue;
    const Window* w = s.panel.window(to);
    if (w && w->line != 0 && s.title_lines.count(to) == 0) return; /* an untitled section is in the way */
    const std::string name = "Window" + two_digits(to);
    fix.push_back({line, s.with_key(line, name)});
    if (const Window* from = s.panel.window(n); from && from->line != 0) {
      std::string_view c = s.content(from->line);
      size_t open = c.find('['), close = c.find(']');
      headers.push_back(
          {from->line, std::string(c.substr(0, open + 1)) + name + std::string(c.substr(close))});
    }
    ++to;
  }
  for (FixLine& h : headers) fix.push_back(std::move(h));
  d.fix = std::move(fix);
}

void settings(ParseState& s, Window& w) {
  auto setting = [&](std::string_view key) -> const Setting* {
    for (const Setting& one : w.settings)
      if (one.key == key) return &one;
    return nullptr;
  };
  if (const Setting* p = setting("position"); p && setting("window_pos"))
    s.diag(p->line, "position-ignored",
           "position= and window_pos= both given: window_pos wins, as documented");
  if (const Setting* r = setting("window_size_ratio"); r && setting("window_size")) {
    std::string_view v = trim(r->value);
    const bool one =
        v == "1" || (v.starts_with("1.") && v.find_first_not_of('0', 2) == std::string_view::npos);
    if (!one) s.diag(r->line, "ratio-ignored", "window_size_ratio= with window_size=: the ratio is ignored");
  }
  if (const Setting* c = setting("background_color")) {
    if (auto rgb = parse_rgb(c->value))
      w.background_color = rgb;
    else
      s.diag(c->line, "background-color",
             cat({"background_color takes R,G,B from 0 to 255, not '", printable_text(c->value), "'"}));
  }
}

void gauge_gap(ParseState& s, const Window& w, const std::string& name) {
  /* the keys as the simulator sees them, whatever their lines hold */
  std::vector<int> numbers;
  for (const GaugeKey& k : w.gauge_keys) numbers.push_back(k.number);
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  for (size_t i = 0; i < numbers.size(); ++i)
    if (numbers[i] != static_cast<int>(i)) {
      for (const GaugeKey& k : w.gauge_keys)
        if (k.number == numbers[i]) {
          s.diag(k.line, "gauge-number-gap",
                 cat({"gauge numbers of [", name, "] skip gauge", two_digits(static_cast<int>(i)),
                      " (how the simulator reads past a gap is not documented)"}));
          break;
        }
      break;
    }
}

/* Fix-its of duplicate and misspelt gauge keys: each a number no key of the
   window has, nor an earlier fix gave. */
void renumber(ParseState& s) {
  std::vector<std::optional<GaugeNumbers>> numbers(kMaxWindow + 1);
  for (const Renumber& r : s.renumbers) {
    std::optional<GaugeNumbers>& free = numbers[static_cast<size_t>(r.window)];
    if (!free) free.emplace(*s.panel.window(r.window));
    const std::optional<int> n = r.wanted && free->take(*r.wanted) ? r.wanted : free->next();
    if (n) {
      /* the key's letters as written, before its digits */
      std::string_view c = trim(s.content(r.line));
      const std::string_view letters =
          r.misspelt ? "gauge" : split_digits(trim(c.substr(0, c.find('=')))).first;
      s.panel.diagnostics[r.diagnostic].fix.push_back(
          {r.line, s.with_key(r.line, cat({letters, two_digits(*n)}))});
    }
  }
}

}  // namespace

void check_panel(ParseState& s) {
  for (auto [n, line] : s.title_lines) window_for(s.panel.windows, n).title_line = line;
  for (auto& [n, text] : s.titles) window_for(s.panel.windows, n).title = text;
  const auto by_number = [](const Window& a, const Window& b) { return a.number < b.number; };
  std::sort(s.panel.windows.begin(), s.panel.windows.end(), by_number);
  std::sort(s.panel.vcockpits.begin(), s.panel.vcockpits.end(), by_number);
  if (s.title_lines.empty() && !s.panel.windows.empty())
    s.diag(0, "no-window-titles", "no [Window Titles] section: the simulator creates no window");
  int expected = 0;
  for (auto [n, line] : s.title_lines) {
    if (n != expected) {
      Diagnostic& d = s.diag(line, "window-gap",
                             cat({"Window", two_digits(n),
                                  " comes after a gap: the simulator creates windows from Window00 up to the "
                                  "first missing number, Window",
                                  two_digits(expected), ", so this and every later window never appear"}));
      gap_fix(s, d, expected);
      break;
    }
    ++expected;
  }
  for (auto [index, number] : s.title_fixes)
    if (s.title_lines.count(number) == 0) {
      const int line = s.panel.diagnostics[index].line;
      s.panel.diagnostics[index].fix.push_back({line, s.with_key(line, "Window" + two_digits(number))});
    }
  /* titles, perhaps, and virtual cockpits, but no [WindowNN] to draw or place in:
     one note for the panel rather than one for each title */
  const bool no_2d = std::none_of(s.panel.windows.begin(), s.panel.windows.end(),
                                  [](const Window& w) { return w.line != 0; });
  if (no_2d && (!s.title_lines.empty() || !s.panel.vcockpits.empty()))
    s.diag(s.title_lines.empty() ? s.panel.vcockpits.front().line : s.title_lines.begin()->second,
           "no-2d-window",
           "the panel has no 2D window ([WindowNN] section): Morvaltine needs a 2D window to be placed "
           "on the screen (--place vcNN puts it on a virtual-cockpit sheet)");
  for (Window& w : s.panel.windows) {
    const std::string name = "Window" + two_digits(w.number);
    w.created = w.title_line != 0 && w.line != 0 && w.number < expected;
    w.why = w.created               ? ""
            : s.title_lines.empty() ? "no [Window Titles]"
            : w.title_line == 0     ? "no title"
            : w.line == 0           ? "no section"
                                    : "after a gap";
    if (w.line == 0 && !no_2d)
      s.diag(w.title_line, "title-no-section",
             cat({name, " has a title but no [", name,
                  "] section (what the simulator shows then is not documented)"}));
    else if (w.title_line == 0 && !s.title_lines.empty())
      s.diag(w.line, "section-no-title",
             cat({"[", name, "] has no title in [Window Titles]: the simulator never creates it"}));
    if (w.line == 0) continue;
    if (!w.file.empty() && !w.file_1024.empty())
      s.diag(w.file_1024_line, "file-1024",
             cat({"the bench draws file_1024=", printable_text(w.file_1024),
                  " (the simulator uses it on screens 1024 pixels wide or more, file=",
                  printable_text(w.file), " below that)"}));
    settings(s, w);
    gauge_gap(s, w, name);
  }
  renumber(s);
}

}  // namespace bench::panelcfg
