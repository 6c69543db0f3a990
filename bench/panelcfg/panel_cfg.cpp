/*
** Reading panel.cfg text: lines, sections, keys and gauge lines, and the mistakes
** that the simulator passes over in silence.
*/
#include "bench/panelcfg/panel_cfg.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <set>

#include "bench/base/strings.h"
#include "bench/panelcfg/text.h"

namespace bench::panelcfg {

namespace {

/* ORDER window keys: what a [WindowNN] section holds. */
constexpr std::string_view kWindowKeys[] = {
    "file",
    "file_1024",
    "size_mm",
    "position",
    "window_pos",
    "window_size",
    "window_size_ratio",
    "visible",
    "ident",
    "background_color",
    "zorder",
    "type",
    "nomenu",
    "child_3d",
    "render_3d_window",
    "no_luminous",
    "file_640",
    "file_800",
    "file_1280",
    "file_1600",
    "pixel_size",
    "texture",
};
/* read and reported; the rest of kWindowKeys only kept */
constexpr std::string_view kReportedKeys[] = {"position",          "window_pos", "window_size",
                                              "window_size_ratio", "visible",    "ident",
                                              "background_color",  "zorder",     "type"};

/* A misspelling is at most this many edits from the key it should be. */
constexpr int kMisspellingEdits = 2;
/* gauge numbers beyond this are not a panel anyone wrote */
constexpr int kMaxGaugeNumber = 999;

enum class SectionKind { none, titles, window, vcockpit, other, repeated };

struct Section {
  SectionKind kind = SectionKind::none;
  int number = 0;
  std::string name;
  std::set<std::string> keys; /* normalised, for duplicates */
};

/* "gauge07" → 7; "Window3" → 3 (prefix compared without case). */
std::optional<int> numbered(std::string_view key, std::string_view prefix, int max) {
  if (key.size() <= prefix.size() || !equal_nocase(key.substr(0, prefix.size()), prefix)) return std::nullopt;
  std::string_view digits = key.substr(prefix.size());
  if (digits.size() > 3 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  int n = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (n > max) return std::nullopt;
  return n;
}

/* The letters before a key's trailing digits, and those digits. */
std::pair<std::string_view, std::string_view> split_digits(std::string_view key) {
  size_t end = key.size();
  while (end > 0 && key[end - 1] >= '0' && key[end - 1] <= '9') --end;
  return {key.substr(0, end), key.substr(end)};
}

std::string two_digits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

struct Parser {
  std::string_view bytes;
  Panel panel;
  Section section;
  std::map<std::string, int> sections_seen; /* lower-case name → header line */
  std::map<int, int> title_lines;           /* window number → line */
  std::map<int, std::string> titles;

  void diag(int line, Severity s, std::string message) {
    panel.diagnostics.push_back({line, s, std::move(message)});
  }

  Window& window_for(std::vector<Window>& list, int number) {
    for (Window& w : list)
      if (w.number == number) return w;
    list.push_back({});
    list.back().number = number;
    return list.back();
  }

  void header(std::string_view name, int line) {
    name = trim(name);
    std::string lower = lower_case(name);
    section = Section{};
    section.name = std::string(name);
    if (auto seen = sections_seen.find(lower); seen != sections_seen.end()) {
      diag(line, Severity::warning,
           "[" + printable_text(name) + "] again: the simulator reads only the first one (line " +
               std::to_string(seen->second) + "); these lines are ignored");
      section.kind = SectionKind::repeated;
      return;
    }
    sections_seen.emplace(lower, line);
    if (lower == "window titles") {
      section.kind = SectionKind::titles;
    } else if (auto n = numbered(name, "window", 999)) {
      if (*n > kMaxWindow) {
        diag(line, Severity::error,
             "[" + printable_text(name) + "]: the simulator has windows Window00 to Window63 only");
        section.kind = SectionKind::other;
        return;
      }
      section.kind = SectionKind::window;
      section.number = *n;
      Window& w = window_for(panel.windows, *n);
      w.line = line;
      w.last_line = line;
    } else if (auto v = numbered(name, "vcockpit", 999)) {
      section.kind = SectionKind::vcockpit;
      section.number = *v;
      Window& w = window_for(panel.vcockpits, *v);
      w.line = line;
      w.last_line = line;
    } else {
      section.kind = SectionKind::other;
    }
  }

  Window* current_window() {
    if (section.kind == SectionKind::window) return panel.window(section.number);
    if (section.kind == SectionKind::vcockpit)
      for (Window& w : panel.vcockpits)
        if (w.number == section.number) return &w;
    return nullptr;
  }

  bool duplicate(const std::string& normal, std::string_view key, int line) {
    if (section.keys.insert(normal).second) return false;
    diag(line, Severity::warning,
         "duplicate key " + printable_text(key) + " in [" + printable_text(section.name) +
             "]: the simulator reads the first one only");
    return true;
  }

  void title(std::string_view key, std::string_view value, int line) {
    auto n = numbered(key, "window", 999);
    if (!n) {
      auto [letters, digits] = split_digits(key);
      if (!digits.empty() && edit_distance(lower_case(letters), "window") <= kMisspellingEdits)
        diag(line, Severity::error,
             printable_text(key) + " is not a key the simulator reads: Window" + std::string(digits));
      else
        diag(line, Severity::note, "[Window Titles] key " + printable_text(key) + " is not a window title");
      return;
    }
    if (duplicate("window#" + std::to_string(*n), key, line)) return;
    if (*n > kMaxWindow) {
      diag(line, Severity::error,
           printable_text(key) + ": the simulator has windows Window00 to Window63 only");
      return;
    }
    title_lines[*n] = line;
    titles[*n] = std::string(value);
  }

  void gauge(Window& w, std::string_view key, int number, std::string_view value, int line) {
    GaugeLine g;
    g.number = number;
    g.key = std::string(key);
    g.line = line;
    std::vector<std::string_view> fields = split_commas(value);
    std::string_view names = fields.empty() ? std::string_view{} : fields[0];
    const std::string shown = printable_text(key);
    if (size_t bang = names.find('!'); bang != std::string_view::npos) {
      g.file = std::string(trim(names.substr(0, bang)));
      g.gauge = std::string(trim(names.substr(bang + 1)));
      if (g.file.empty() || g.gauge.empty()) {
        diag(line, Severity::error,
             shown + ": File!Gauge needs both names, not '" + printable_text(names) + "'");
        return;
      }
    } else if (size_t dot = names.find('.'); dot != std::string_view::npos) {
      std::string bang_form(names);
      bang_form[dot] = '!';
      diag(line, Severity::error,
           shown + ": the File.Gauge form with a dot is not read; write " + printable_text(bang_form));
      return;
    } else {
      diag(line, Severity::error, shown + ": expected File!Gauge, X, Y, not '" + printable_text(value) + "'");
      return;
    }
    auto x = fields.size() > 1 ? parse_int(fields[1]) : std::nullopt;
    auto y = fields.size() > 2 ? parse_int(fields[2]) : std::nullopt;
    if (!x || !y) {
      diag(line, Severity::error, shown + ": expected File!Gauge, X, Y with whole numbers X and Y");
      return;
    }
    if (std::abs(*x) > kMaxDesignUnits || std::abs(*y) > kMaxDesignUnits) {
      diag(line, Severity::error,
           shown + ": " + std::to_string(*x) + ", " + std::to_string(*y) +
               " lies far outside any window (the bench "
               "takes -" +
               std::to_string(kMaxDesignUnits) + " to " + std::to_string(kMaxDesignUnits) + ")");
      return;
    }
    g.x = *x;
    g.y = *y;
    for (size_t i = 3; i < 5 && i < fields.size(); ++i) {
      if (fields[i].empty()) continue;
      auto v = parse_int(fields[i]);
      if (!v || *v <= 0 || *v > kMaxDesignUnits) {
        diag(line, Severity::error,
             shown + ": the " + (i == 3 ? "width" : "height") + " '" + printable_text(fields[i]) +
                 "' is not a whole number from 1 to " + std::to_string(kMaxDesignUnits));
        return;
      }
      (i == 3 ? g.w : g.h) = *v;
    }
    if (g.h && !g.w) {
      diag(line, Severity::error, shown + ": a height without a width");
      return;
    }
    for (size_t i = 5; i < fields.size(); ++i) g.parameter += (i > 5 ? "," : "") + std::string(fields[i]);
    g.morvaltine = equal_nocase(g.file, kModuleName);
    w.gauges.push_back(std::move(g));
  }

  void key_value(std::string_view key, std::string_view value, int line) {
    Window* w = current_window();
    switch (section.kind) {
      case SectionKind::none:
        diag(line, Severity::warning, printable_text(key) + "= before any [section]: ignored");
        return;
      case SectionKind::repeated:
      case SectionKind::other: return;
      case SectionKind::titles: title(key, value, line); return;
      case SectionKind::window:
      case SectionKind::vcockpit: break;
    }
    w->last_line = line;
    if (auto n = numbered(key, "gauge", kMaxGaugeNumber)) {
      if (!duplicate("gauge#" + std::to_string(*n), key, line)) gauge(*w, key, *n, value, line);
      return;
    }
    std::string lower = lower_case(key);
    if (duplicate(lower, key, line)) return;
    auto [letters, digits] = split_digits(key);
    if (!digits.empty() && edit_distance(lower_case(letters), "gauge") <= kMisspellingEdits) {
      diag(line, Severity::error,
           printable_text(key) +
               " is not a key the simulator reads, so this gauge is never loaded; write gauge" +
               std::string(digits));
      return;
    }
    if (section.kind == SectionKind::vcockpit) return;
    bool known = std::find(std::begin(kWindowKeys), std::end(kWindowKeys), lower) != std::end(kWindowKeys);
    if (!known) {
      std::string_view nearest;
      int best = kMisspellingEdits + 1;
      for (std::string_view k : kWindowKeys)
        if (int d = edit_distance(lower, k); d < best) best = d, nearest = k;
      if (!nearest.empty() && lower.size() > 3)
        diag(line, Severity::error,
             printable_text(key) + " is not a key the simulator reads: " + std::string(nearest));
      else
        diag(line, Severity::note,
             "key " + printable_text(key) + " is not one the bench knows; left as it is");
      return;
    }
    if (lower == "file") {
      w->file = std::string(value);
      w->file_line = line;
    } else if (lower == "file_1024") {
      w->file_1024 = std::string(value);
      w->file_1024_line = line;
    } else if (lower == "size_mm") {
      w->size_line = line;
      std::vector<std::string_view> parts = split_commas(value);
      bool ok = !parts.empty() && parts.size() <= 2;
      for (std::string_view p : parts) {
        auto v = parse_int(p);
        if (!v || *v <= 0 || *v > kMaxDesignUnits)
          ok = false;
        else
          w->size_mm.push_back(*v);
      }
      if (!ok) {
        w->size_mm.clear();
        diag(line, Severity::error,
             "size_mm takes W,H or W, whole numbers from 1 to " + std::to_string(kMaxDesignUnits) +
                 ", not '" + printable_text(value) + "'");
      }
    } else if (std::find(std::begin(kReportedKeys), std::end(kReportedKeys), lower) !=
               std::end(kReportedKeys)) {
      w->settings.push_back({lower, std::string(value), line});
    }
  }

  void line(std::string_view content, int number) {
    std::string_view t = trim(content);
    if (t.empty() || t.starts_with("//") || t.starts_with(";")) return;
    if (t.front() == '[') {
      size_t close = t.find(']');
      if (close == std::string_view::npos) {
        diag(number, Severity::error, "broken section header '" + printable_text(t) + "': no closing ]");
        section = Section{SectionKind::repeated};
        return;
      }
      header(t.substr(1, close - 1), number);
      std::string_view rest = trim(strip_comment(t.substr(close + 1)));
      if (!rest.empty() && !rest.starts_with(";"))
        diag(number, Severity::warning,
             "text after the section header is ignored: '" + printable_text(rest) + "'");
      return;
    }
    size_t eq = t.find('=');
    if (eq == std::string_view::npos) {
      diag(number, Severity::error,
           "neither a [section], a key=value line nor a comment: '" + printable_text(t) + "'");
      return;
    }
    std::string_view key = trim(t.substr(0, eq));
    if (key.empty()) {
      diag(number, Severity::error, "a value without a key: '" + printable_text(t) + "'");
      return;
    }
    key_value(key, trim(strip_comment(t.substr(eq + 1))), number);
  }

  void windows() {
    for (auto [n, line] : title_lines) window_for(panel.windows, n).title_line = line;
    for (auto& [n, text] : titles) window_for(panel.windows, n).title = text;
    std::sort(panel.windows.begin(), panel.windows.end(),
              [](const Window& a, const Window& b) { return a.number < b.number; });
    std::sort(panel.vcockpits.begin(), panel.vcockpits.end(),
              [](const Window& a, const Window& b) { return a.number < b.number; });
    if (title_lines.empty() && !panel.windows.empty())
      diag(0, Severity::error, "no [Window Titles] section: the simulator creates no window");
    int expected = 0;
    for (auto [n, line] : title_lines) {
      if (n != expected) {
        diag(line, Severity::error,
             "Window" + two_digits(n) +
                 " comes after a gap: the simulator creates windows from Window00 up to the "
                 "first missing number, Window" +
                 two_digits(expected) + ", so this and every later window never appear");
        break;
      }
      ++expected;
    }
    for (const Window& w : panel.windows) {
      const std::string name = "Window" + two_digits(w.number);
      if (w.line == 0)
        diag(w.title_line, Severity::warning, name + " has a title but no [" + name + "] section");
      else if (w.title_line == 0 && !title_lines.empty())
        diag(w.line, Severity::warning,
             "[" + name + "] has no title in [Window Titles]: the simulator never creates it");
      if (w.line == 0) continue;
      if (!w.file.empty() && !w.file_1024.empty())
        diag(w.file_1024_line, Severity::note,
             "the bench draws file_1024=" + printable_text(w.file_1024) +
                 " (the simulator uses it on screens 1024 pixels wide or more, file=" +
                 printable_text(w.file) + " below that)");
      auto setting = [&](std::string_view key) -> const Setting* {
        for (const Setting& s : w.settings)
          if (s.key == key) return &s;
        return nullptr;
      };
      if (const Setting* p = setting("position"); p && setting("window_pos"))
        diag(p->line, Severity::warning, "position= and window_pos= both given: window_pos wins");
      if (const Setting* r = setting("window_size_ratio"); r && setting("window_size"))
        diag(r->line, Severity::warning, "window_size_ratio= with window_size=: the ratio is ignored");
      std::vector<int> numbers;
      for (const GaugeLine& g : w.gauges) numbers.push_back(g.number);
      std::sort(numbers.begin(), numbers.end());
      for (size_t i = 0; i < numbers.size(); ++i)
        if (numbers[i] != static_cast<int>(i)) {
          for (const GaugeLine& g : w.gauges)
            if (g.number == numbers[i])
              diag(g.line, Severity::note,
                   "gauge numbers of [" + name + "] skip gauge" + two_digits(static_cast<int>(i)) +
                       " (how the simulator reads past a gap is not documented)");
          break;
        }
    }
  }
};

}  // namespace

const char* severity_name(Severity severity) {
  switch (severity) {
    case Severity::error: return "error";
    case Severity::warning: return "warning";
    case Severity::note: return "note";
  }
  return "note";
}

Window* Panel::window(int number) {
  for (Window& w : windows)
    if (w.number == number) return &w;
  return nullptr;
}
const Window* Panel::window(int number) const { return const_cast<Panel*>(this)->window(number); }

bool Panel::has_errors() const {
  return std::any_of(diagnostics.begin(), diagnostics.end(),
                     [](const Diagnostic& d) { return d.severity == Severity::error; });
}

std::vector<TextLine> split_lines(std::string_view bytes) {
  std::vector<TextLine> lines;
  size_t begin = 0;
  while (begin < bytes.size()) {
    size_t nl = bytes.find('\n', begin);
    size_t next = nl == std::string_view::npos ? bytes.size() : nl + 1;
    size_t end = nl == std::string_view::npos ? bytes.size() : nl;
    if (end > begin && bytes[end - 1] == '\r') --end;
    lines.push_back({begin, end, next});
    begin = next;
  }
  return lines;
}

Panel parse_panel(std::string_view bytes) {
  Parser p;
  p.bytes = bytes;
  p.panel.lines = split_lines(bytes);
  if (size_t nul = bytes.find('\0'); nul != std::string_view::npos) {
    int line = 1;
    for (const TextLine& l : p.panel.lines) {
      if (nul < l.next) break;
      ++line;
    }
    p.diag(line, Severity::error, "a NUL byte: this is not a panel.cfg text file");
    return std::move(p.panel);
  }
  int number = 0;
  for (const TextLine& l : p.panel.lines) p.line(bytes.substr(l.begin, l.end - l.begin), ++number);
  p.windows();
  std::stable_sort(p.panel.diagnostics.begin(), p.panel.diagnostics.end(),
                   [](const Diagnostic& a, const Diagnostic& b) { return a.line < b.line; });
  return std::move(p.panel);
}

std::optional<int> parse_window_number(std::string_view text) {
  if (text.size() > 6 && equal_nocase(text.substr(0, 6), "window")) text.remove_prefix(6);
  auto n = parse_int(text);
  if (!n || *n < 0 || *n > kMaxWindow || text.starts_with('-') || text.starts_with('+')) return std::nullopt;
  return n;
}

}  // namespace bench::panelcfg
