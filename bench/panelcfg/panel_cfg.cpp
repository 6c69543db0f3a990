/*
** Reading panel.cfg text: lines, sections, keys and gauge lines, and the mistakes
** that the simulator passes over in silence.
*/
#include "bench/panelcfg/panel_cfg.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <set>

#include "bench/base/strings.h"
#include "bench/panelcfg/parse_state.h"
#include "bench/panelcfg/text.h"

namespace bench::panelcfg {

namespace {

/* The keys of a [WindowNN] section the simulator reads (both spellings of the
   ratio: later documentation writes windowsize_ratio). */
constexpr std::string_view kWindowKeys[] = {
    "file",        "file_1024",   "size_mm",           "position",
    "window_pos",  "window_size", "window_size_ratio", "windowsize_ratio",
    "visible",     "ident",       "background_color",  "zorder",
    "type",        "nomenu",      "child_3d",          "render_3d_window",
    "no_luminous", "file_640",    "file_800",          "file_1280",
    "file_1600",   "pixel_size",  "texture",
};
/* read and reported; the rest of kWindowKeys only kept */
constexpr std::string_view kReportedKeys[] = {
    "position", "window_pos", "window_size", "window_size_ratio", "visible",         "ident",
    "zorder",   "type",       "nomenu",      "background_color",  "windowsize_ratio"};

/* A key this many edits from a gauge or window key is a misspelling of it. */
constexpr int kNearMiss = 1;

// The kind decides what happens to the lines under a header. `none` holds until the first header;
// lines under `other` and `repeated` are passed over without a diagnostic of their own for each
// key.
enum class SectionKind { none, titles, window, vcockpit, fltsim, strings, other, repeated };

// The section the parser is in, replaced whole at each header so that `keys` starts empty. Gauge
// and title keys go into `keys` by number ("gauge#7"), so gauge7= and gauge07= count as the same
// key.
struct Section {
  SectionKind kind = SectionKind::none;
  int number = 0;
  std::string name;
  std::set<std::string> keys; /* normalised, for duplicates */
};

/* "gauge07" → 7; "Window3" → 3 (prefix compared without case, three digits at most). */
std::optional<int> numbered(std::string_view key, std::string_view prefix) {
  // A key no longer than the prefix has no digits, so a bare "gauge" gives none instead of number
  // 0.
  if (key.size() <= prefix.size() || !equal_nocase(key.substr(0, prefix.size()), prefix)) return std::nullopt;
  std::string_view digits = key.substr(prefix.size());
  // With three digits at most the number stays at 999 or below, so from_chars below can neither
  // fail nor overflow. "gauge1000" and "gauge 7" both give none.
  if (digits.size() > 3 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  int n = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), n);
  return n;
}

bool in_design_range(int v) { return v >= -kMaxDesignUnits && v <= kMaxDesignUnits; }

// One pass over the lines: line() sorts them into headers, key lines and strays, header() sets
// `section`, and key_value() acts on it. What needs the whole file, such as fixes that depend on
// other lines, is collected along the way and left for check_panel().
struct Parser : ParseState {
  Section section;
  std::map<std::string, int> sections_seen; /* lower-case name → header line */

  void header(std::string_view name, int line) {
    name = trim(name);
    std::string lower = lower_case(name);
    // Reset before the test for a repeat, so that a refused section cannot go on filling the one
    // before it.
    section = Section{};
    section.name = std::string(name);
    // The first header of a name wins. A repeat leaves the window untouched, its header line
    // included, and its keys are skipped in key_value().
    if (auto seen = sections_seen.find(lower); seen != sections_seen.end()) {
      diag(line, "section-repeated",
           cat({"[", printable_text(name), "] again: the simulator reads only the first one (line ",
                std::to_string(seen->second), "); these lines are ignored"}));
      section.kind = SectionKind::repeated;
      return;
    }
    sections_seen.emplace(lower, line);
    if (lower == "window titles") {
      section.kind = SectionKind::titles;
    } else if (lower == "fltsim") {
      section.kind = SectionKind::fltsim;
    } else if (lower == "strings") {
      section.kind = SectionKind::strings;
    } else if (auto n = numbered(name, "window")) {
      // Window64 and up get one diagnostic here and no Window; as `other`, the keys below are
      // skipped without further messages.
      if (*n > kMaxWindow) {
        diag(line, "window-number",
             cat({"[", printable_text(name), "]: the simulator has windows Window00 to Window63 only"}));
        section.kind = SectionKind::other;
        return;
      }
      section.kind = SectionKind::window;
      section.number = *n;
      // The reference points into a vector that later sections may grow, so it is used here and
      // not kept. last_line starts at the header, which gives a section without keys a place too.
      Window& w = window_for(panel.windows, *n);
      w.line = line;
      w.last_line = line;
    } else if (auto v = numbered(name, "vcockpit")) {
      section.kind = SectionKind::vcockpit;
      section.number = *v;
      Window& w = window_for(panel.vcockpits, *v);
      w.vcockpit = true;
      w.line = line;
      w.last_line = line;
    } else {
      section.kind = SectionKind::other;
    }
  }

  // Looked up by number for each key line instead of holding a pointer from header(), since a new
  // window can move the others in memory. Null outside window and cockpit sections.
  Window* current_window() {
    if (section.kind == SectionKind::window) return panel.window(section.number);
    if (section.kind == SectionKind::vcockpit)
      for (Window& w : panel.vcockpits)
        if (w.number == section.number) return &w;
    return nullptr;
  }

  // Records the key as seen, or reports it when it was seen before in this section. The first line
  // takes the key even if its value is refused later. The pointer returned is to the newest
  // diagnostic and holds only until the next one is added.
  Diagnostic* duplicate(const std::string& normal, std::string_view key, int line) {
    if (section.keys.insert(normal).second) return nullptr;
    return &diag(line, "duplicate-key",
                 cat({"duplicate key ", printable_text(key), " in [", printable_text(section.name),
                      "]: the simulator reads the first one only"}));
  }

  /* A key whose letters are `word` with characters put in front (xgauge01=,
     oldWindow02=): how builders switch a line off on purpose, which the simulator
     skips as a key it does not know. A note, and no fix-it. */
  bool switched_off(std::string_view key, std::string_view word, int line) {
    auto [letters, digits] = split_digits(key);
    const std::string lower = lower_case(letters);
    /* later simulators' htmlgaugeNN= is a key of its own */
    if (digits.empty() || digits.size() > 3 || lower.size() <= word.size() || !lower.ends_with(word) ||
        lower == "htmlgauge")
      return false;
    // Drops the characters in front but keeps the digits and the case as written: for oldWindow02
    // the letters are 9 long and the word 6, so the text from position 3 on, "Window02", is
    // quoted.
    const std::string_view kept = key.substr(letters.size() - word.size());
    diag(line, "key-switched-off",
         cat({printable_text(key), " is not a key the simulator reads, so the line is switched off (",
              printable_text(kept), " without the characters in front)"}));
    return true;
  }

  void title(std::string_view key, std::string_view value, int line) {
    auto n = numbered(key, "window");
    if (!n) {
      auto [letters, digits] = split_digits(key);
      // Must come before the misspelling test: xWindow02 is one edit from Window02 and would
      // otherwise be reported as a slip, although the line was put out of use on purpose.
      if (switched_off(key, "window", line)) return;
      if (!digits.empty() && digits.size() <= 3 && edit_distance(lower_case(letters), "window") <= 2) {
        int number = 0;
        std::from_chars(digits.data(), digits.data() + digits.size(), number);
        diag(line, "key-misspelt",
             cat({printable_text(key), " is not a key the simulator reads: Window", std::string(digits)}));
        // Kept by index, because a pointer to the diagnostic would not survive the list growing.
        // The index is right as long as the diagnostics stay in the order they were added.
        title_fixes.emplace_back(panel.diagnostics.size() - 1, number);
      } else {
        diag(line, "key-unknown",
             cat({"[Window Titles] key ", printable_text(key), " is not a window title"}));
      }
      return;
    }
    // Compared by number, so Window1= and Window01= are duplicates. The check comes before the
    // range test, so a second Window64= is reported as a duplicate and not as out of range again.
    if (duplicate("window#" + std::to_string(*n), key, line)) return;
    if (*n > kMaxWindow) {
      diag(line, "window-number",
           printable_text(key) + ": the simulator has windows Window00 to Window63 only");
      return;
    }
    title_lines[*n] = line;
    titles[*n] = std::string(value);
  }

  /* %name% of [Strings] replaced by its text, once (a %name% in that text stays as
     it is); none (an error said) for a name it lacks or a line grown past what the
     reader takes, found before the text is copied */
  std::optional<std::string> expand(std::string_view key, std::string_view value, int line) {
    std::string out;
    auto grows = [&](size_t more) {
      // Called before each append with the length about to be added, so `out` stays within
      // kMaxExpandedLine. A result of exactly 4096 characters still passes.
      if (out.size() + more <= kMaxExpandedLine) return false;
      diag(line, "string-too-long",
           cat({printable_text(key), ": with [Strings] expanded the line is past ",
                std::to_string(kMaxExpandedLine), " characters, longer than the reader takes"}));
      return true;
    };
    for (size_t at = 0; at < value.size();) {
      // Names are taken between pairs of % signs. When no pair is left, because there is no % or a
      // single one without a partner, the rest is copied as it stands.
      size_t open = value.find('%', at);
      size_t close = open == std::string_view::npos ? open : value.find('%', open + 1);
      if (close == std::string_view::npos) {
        if (grows(value.size() - at)) return std::nullopt;
        out += value.substr(at);
        break;
      }
      const std::string_view name = value.substr(open + 1, close - open - 1);
      // parse_panel() stores the names in lower case, so the lookup has to lower the name as well.
      auto it = panel.strings.find(lower_case(name));
      if (it == panel.strings.end()) {
        diag(line, "string-unknown",
             printable_text(key) + ": %" + printable_text(name) +
                 "% is not defined in [Strings], so this gauge is probably never loaded");
        return std::nullopt;
      }
      // Counts the plain text before the % and the replacement together, since both are appended
      // below.
      if (grows(open - at + it->second.size())) return std::nullopt;
      out += value.substr(at, open - at);
      out += it->second;
      at = close + 1;
    }
    return out;
  }

  // Turns one gauge value into a GaugeLine, checking in turn the strings, the file name, the
  // position, the dot form, the range and the size. A line refused on the way is not added to
  // w.gauges, but its number is already in w.gauge_keys, put there by key_value().
  void gauge(Window& w, std::string_view key, int number, std::string_view written, int line) {
    GaugeLine g;
    g.number = number;
    g.key = std::string(key);
    g.line = line;
    // Declared out here because `value`, `fields` and `names` are views into it and must stay
    // valid to the end of the method. It stays empty when the value has no %, and the written text
    // is then used without a copy.
    std::optional<std::string> expanded;
    if (written.find('%') != std::string_view::npos) {
      expanded = expand(key, written, line);
      if (!expanded) return;
    }
    const std::string_view value = expanded ? std::string_view(*expanded) : written;
    std::vector<std::string_view> fields = split_commas(value);
    std::string_view names = fields.empty() ? std::string_view{} : fields[0];
    const std::string shown = printable_text(key);
    // The ! decides first, and a dot counts as the separator only without one: in "abc.gau!Dial"
    // the dot belongs to the file name, while "abc.Dial" is cut at the dot.
    size_t bang = names.find('!');
    size_t dot = bang == std::string_view::npos ? names.find('.') : std::string_view::npos;
    const size_t cut = bang != std::string_view::npos ? bang : dot;
    // Without a separator `cut` is npos, so substr takes the whole field as the file and the gauge
    // name stays empty.
    g.file = std::string(trim(names.substr(0, cut)));
    if (cut != std::string_view::npos) g.gauge = std::string(trim(names.substr(cut + 1)));
    if (g.file.empty()) {
      diag(line, "gauge-no-file",
           cat({shown, ": no gauge file named, so nothing is loaded (File!Gauge, X, Y), not '",
                printable_text(value), "'"}));
      return;
    }
    auto x = fields.size() > 1 ? parse_int(fields[1]) : std::nullopt;
    auto y = fields.size() > 2 ? parse_int(fields[2]) : std::nullopt;
    // The file name is not empty here, so there is at least one field and begin() + 1 below is
    // valid. "Foo!Bar" alone or followed by empty fields counts as no position; "Foo!Bar,10" has
    // something there, so the message says no whole numbers X, Y.
    if (!x || !y) {
      /* a file and no place: a logic gauge, or a slip; either way undocumented */
      const bool none =
          std::all_of(fields.begin() + 1, fields.end(), [](std::string_view f) { return f.empty(); });
      diag(line, "gauge-no-position",
           cat({shown, ": ", none ? "no position" : "no whole numbers X, Y", " after ", printable_text(names),
                none ? ": a gauge loaded for its logic, perhaps" : "",
                "; where the simulator puts such a gauge is not documented"}));
      return;
    }
    if (dot != std::string_view::npos && expanded) {
      /* the dot came from [Strings]: the line itself has none to mend */
      diag(line, "dot-form",
           shown + ": " + printable_text(names) +
               " (from [Strings]) is the 1998 form with a dot, which is not documented for these panels");
      return;
    }
    if (dot != std::string_view::npos) {
      /* the dot of the names field, wherever the field starts on the line */
      std::string_view c = content(line);
      std::string fixed(c);
      // The search for the dot starts at the = sign. For "gauge03=Foo.Bar,1,2" it finds the dot
      // after Foo and gives "gauge03=Foo!Bar,1,2", with the rest of the line, any comment
      // included, unchanged.
      fixed[c.find('.', c.find('='))] = '!';
      diag(line, "dot-form",
           cat({shown, ": ", printable_text(names),
                " is the 1998 form with a dot, which is not documented for these panels"}));
      // Kept apart from w.gauges, so the line is not drawn as it stands. Since the position was
      // checked above, a dot line without X and Y does not reach this list.
      w.dot_forms.push_back({line, g.file, std::move(fixed)});
      return;
    }
    if (g.gauge.empty())
      diag(line, "gauge-name-missing",
           cat({shown, ": ", printable_text(g.file),
                " with no !Gauge name: which of its gauges the simulator loads is not documented"}));
    if (!in_design_range(*x) || !in_design_range(*y)) {
      diag(line, "gauge-far-outside",
           cat({shown, ": ", std::to_string(*x), ", ", std::to_string(*y),
                " lies far outside any window (the bench draws -", std::to_string(kMaxDesignUnits), " to ",
                std::to_string(kMaxDesignUnits), "): it is never seen"}));
      return;
    }
    g.x = *x;
    g.y = *y;
    // Remembered instead of acted on at once, so that the other size field is still checked and a
    // bad height after a width of 0 is reported.
    bool zero = false;
    // Field 3 is the width and field 4 the height. An empty field leaves its optional unset, which
    // is different from a written 0.
    for (size_t i = 3; i < 5 && i < fields.size(); ++i) {
      if (fields[i].empty()) continue;
      auto v = parse_int(fields[i]);
      // An optional without a value does not equal 0, so text that is no number falls through to
      // the error below.
      if (v == 0) {
        zero = true;
        continue;
      }
      if (!v || *v < 0 || *v > kMaxDesignUnits) {
        diag(line, "gauge-size",
             cat({shown, ": the ", (i == 3 ? "width" : "height"), " '", printable_text(fields[i]),
                  "' is no whole number from 0 to ", std::to_string(kMaxDesignUnits),
                  "; what the simulator makes of it is not documented, and the bench does not draw it"}));
        return;
      }
      (i == 3 ? g.w : g.h) = *v;
    }
    // One 0 is enough to hide the gauge: "0,40" first sets a height of 40, and both are then made
    // 0. This has to be tested before the height without a width, which "0,40" would otherwise
    // match.
    if (zero) {
      diag(line, "gauge-invisible",
           shown + ": a size of 0: loaded but not drawn (a gauge for its logic or sound)");
      g.w = g.h = 0; /* kept for its file, with no box */
    } else if (g.h && !g.w) {
      diag(line, "gauge-size",
           shown + ": a height without a width; the bench draws the gauge at its own size (not documented)");
      // Dropping the height leaves both sizes unset, the same state as a line that gives no size.
      // A width without a height is kept as it is.
      g.h.reset();
    }
    // Everything from field 5 on is one parameter that may hold commas itself, so the pieces are
    // joined again: fields "a" and "b" become "a,b".
    for (size_t i = 5; i < fields.size(); ++i) g.parameter += (i > 5 ? "," : "") + std::string(fields[i]);
    g.morvaltine = equal_nocase(g.file, kModuleName);
    w.gauges.push_back(std::move(g));
  }

  /* A misspelt gauge key: an error with a fix to a free number, where the value
     reads as a gauge line or the key is one edit from gaugeNN. */
  bool misspelt_gauge_key(const Window& w, std::string_view key, std::string_view value, int line) {
    auto [letters, digits] = split_digits(key);
    if (digits.empty() || digits.size() > 3) return false;
    // Asked first, because xgauge01 is also one edit from gauge01 and would be reported as an
    // error with a fix.
    if (switched_off(key, "gauge", line)) return true;
    const int d = edit_distance(lower_case(letters), "gauge");
    const bool gauge_like = value.find('!') != std::string_view::npos;
    // One edit is taken as a slip whatever the value, as with gage05. Two edits, as with gge05,
    // need a ! in the value as well, so that other numbered keys are not mistaken for gauges.
    if (d > kNearMiss && !(d <= 2 && gauge_like)) return false;
    int number = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), number);
    diag(line, "key-misspelt",
         cat({printable_text(key),
              " is not a key the simulator reads, so this gauge is never loaded; write gauge",
              std::string(digits)}));
    // Only a [WindowNN] gets an entry for renumbering; in a [VCockpitNN] the slip is reported
    // without one. The entry names its diagnostic by index and carries the number the key was
    // written with.
    if (section.kind == SectionKind::window)
      renumbers.push_back({panel.diagnostics.size() - 1, w.number, line, true, number});
    return true;
  }

  void key_value(std::string_view key, std::string_view value, int line) {
    // Null in sections that are not windows. The switch returns for all of those, so `w` is not
    // used before it is known to point at a window.
    Window* w = current_window();
    switch (section.kind) {
      case SectionKind::none:
        diag(line, "key-before-section", printable_text(key) + "= before any [section]: ignored");
        return;
      case SectionKind::repeated:
      case SectionKind::strings: /* read before the rest, in parse_panel() */
      case SectionKind::other: return;
      case SectionKind::titles: title(key, value, line); return;
      case SectionKind::fltsim:
        // The first alias that names something counts, and later ones are ignored. An empty one is
        // reported but not stored, so a later alias= can still take its place.
        if (lower_case(key) != "alias" || panel.alias) return;
        /* an alias naming nothing: what the simulator makes of it is not documented */
        if (value.empty() || value == "\"\"")
          diag(line, "alias", "[fltsim] alias= names no folder: the bench reads this panel's own lines");
        else
          panel.alias = Setting{"alias", std::string(value), line};
        return;
      case SectionKind::window:
      case SectionKind::vcockpit: break;
    }
    // Moved on before the key is looked at, so a duplicate or unknown key also counts towards the
    // end of the section.
    w->last_line = line;
    if (auto n = numbered(key, "gauge")) {
      // Recorded before the duplicate test, so a number counts as in use whatever becomes of its
      // line.
      w->gauge_keys.push_back({*n, line});
      if (Diagnostic* d = duplicate("gauge#" + std::to_string(*n), key, line)) {
        if (section.kind == SectionKind::window) {
          // Still the diagnostic that duplicate() has just added, and also the one the index below
          // refers to. Nothing may be reported between the two.
          d->message += "; renumber it to keep both";
          renumbers.push_back({panel.diagnostics.size() - 1, w->number, line, false, std::nullopt});
        }
        return;
      }
      gauge(*w, key, *n, value, line);
      return;
    }
    std::string lower = lower_case(key);
    if (lower == "windowsize_ratio") lower = "window_size_ratio"; /* one key, two spellings */
    if (duplicate(lower, key, line)) return;
    // After the test for gaugeNN, so a correct key does not come here, and before the split below,
    // so that window and cockpit sections are both checked for misspelt gauges.
    if (misspelt_gauge_key(*w, key, value, line)) return;
    if (section.kind == SectionKind::vcockpit) {
      /* later simulators' HTML gauges on the texture: gauges all the same */
      if (numbered(key, "htmlgauge"))
        ++w->html_gauges;
      else
        w->settings.push_back({lower, std::string(value), line}); /* read by resolve_sheet() */
      return;
    }
    bool known = std::find(std::begin(kWindowKeys), std::end(kWindowKeys), lower) != std::end(kWindowKeys);
    if (!known) {
      std::string_view nearest;
      for (std::string_view k : kWindowKeys)
        if (edit_distance(lower, k) <= kNearMiss) {
          nearest = k;
          break;
        }
      // Very short keys are not guessed at, since one edit is a large part of them: "fil" is
      // reported as unknown, although it is one edit from "file".
      if (!nearest.empty() && lower.size() > 3) {
        Diagnostic& d =
            diag(line, "key-near-miss",
                 cat({printable_text(key), " is not a key the simulator reads; ", std::string(nearest),
                      " is, one letter away: the line is ignored as written"}));
        d.fix.push_back({line, with_key(line, nearest)});
      } else {
        diag(line, "key-unknown",
             cat({"key ", printable_text(key), " is not one the bench knows; left as it is"}));
      }
      return;
    }
    if (lower == "file") {
      w->file = std::string(value);
      w->file_line = line;
    } else if (lower == "file_1024") {
      w->file_1024 = std::string(value);
      w->file_1024_line = line;
    } else if (lower == "size_mm") {
      // Set even when the value is refused, so the line is known while size_mm is empty.
      w->size_line = line;
      std::vector<std::string_view> parts = split_commas(value);
      bool ok = !parts.empty() && parts.size() <= 2;
      for (std::string_view p : parts) {
        auto v = parse_int(p);
        if (!v || *v <= 0)
          ok = false;
        else
          w->size_mm.push_back(*v);
      }
      if (!ok) {
        // Values are added as they are read, so a failure part of the way must take them out
        // again: "640,0" has already stored 640 when the 0 is refused.
        w->size_mm.clear();
        diag(line, "size-mm",
             cat({"size_mm takes W,H or W in whole numbers above 0, not '", printable_text(value),
                  "': the simulator cannot read it as a size"}));
      }
    } else if (std::find(std::begin(kReportedKeys), std::end(kReportedKeys), lower) !=
               std::end(kReportedKeys)) {
      // Stored under the normalised name, so windowsize_ratio= is found as window_size_ratio.
      // Known keys that are not in kReportedKeys end here without being stored.
      w->settings.push_back({lower, std::string(value), line});
    }
  }

  /* A key the simulator reads in the current section. */
  bool is_key(std::string_view word) const {
    if (section.kind == SectionKind::titles) return numbered(word, "window").has_value();
    if (section.kind != SectionKind::window && section.kind != SectionKind::vcockpit) return false;
    const std::string lower = lower_case(word);
    return numbered(word, "gauge") ||
           std::find(std::begin(kWindowKeys), std::end(kWindowKeys), lower) != std::end(kWindowKeys);
  }

  /* A line that is neither a section, a key=value line nor a comment: the simulator
     skips it, and nothing is lost (the tail of a wrapped comment, most often). One
     edit from a section header or a key line, it is a slip: a warning with the fix. */
  void stray(std::string_view content, std::string_view t, int number) {
    // `t` is the trimmed line and `content` the untrimmed one. The indent turns a position in `t`
    // into one in `content`, so that a fix keeps the spacing. line() has already passed over blank
    // lines.
    const size_t indent = content.find_first_not_of(" \t");
    std::string fixed;
    std::string_view meant;
    // A closing bracket without an opening one, as in "Window03]"; the fix puts the [ after the
    // indent. A trailing comment is cut for the test but stays in the fixed line.
    if (trim(strip_comment(t)).ends_with(']')) {
      fixed = cat({content.substr(0, indent), "[", content.substr(indent)});
      meant = "a section header";
    } else if (size_t gap = t.find_first_of(" \t:"); gap != std::string_view::npos) {
      // The value is judged by its shape to keep prose from looking like a key. "gauge03
      // Foo!Bar,1,2" passes because of the !, "visible 1" because one word follows, and "type of
      // gauge" fails because two do.
      const std::string_view rest = trim(strip_comment(t.substr(gap + 1)));
      /* a gauge line's names, or a window key's one value */
      const bool value_like = numbered(t.substr(0, gap), "gauge")
                                  ? rest.find('!') != std::string_view::npos
                                  : !rest.empty() && rest.find_first_of(" \t") == std::string_view::npos;
      // Depends on the current section, so no key line is suggested in a section whose keys are
      // not read as window or title keys.
      if (value_like && is_key(t.substr(0, gap))) {
        fixed = std::string(content);
        // Only the one separator is replaced: "gauge03 Foo!Bar,1,2" has its gap at 7 and becomes
        // "gauge03=Foo!Bar,1,2".
        fixed[indent + gap] = '=';
        meant = "a key=value line";
      }
    }
    if (fixed.empty()) {
      diag(number, "line-unreadable",
           cat({"neither a [section], a key=value line nor a comment: '", printable_text(t),
                "'; the simulator skips it"}));
      return;
    }
    Diagnostic& d = diag(
        number, "line-near-miss",
        cat({"'", printable_text(t), "' is one edit from ", meant, "; as written the simulator skips it"}));
    d.fix.push_back({number, std::move(fixed)});
  }

  // The entry for each line. Blank lines and comments go first, then headers, then lines with an
  // =, and the rest goes to stray(). The number is 1-based and must match panel.lines, since
  // content() uses it to find the text again.
  void line(std::string_view content, int number) {
    std::string_view t = trim(content);
    if (t.empty() || t.starts_with("//") || t.starts_with(";")) return;
    if (t.front() == '[') {
      size_t close = t.find(']');
      if (close == std::string_view::npos) {
        Diagnostic& d = diag(number, "section-broken",
                             cat({"broken section header '", printable_text(t),
                                  "': no closing ]; the bench ignores the lines up to the next header"}));
        /* a name and nothing else: the ] left out */
        if (std::all_of(t.begin() + 1, t.end(),
                        [](char c) {
                          return std::isalnum(static_cast<unsigned char>(c)) || c == ' ' || c == '_' ||
                                 c == '.';
                        }) &&
            t.size() > 1)
          d.fix.push_back({number, cat({content.substr(0, content.find_last_not_of(" \t") + 1), "]"})});
        // Uses the kind whose lines are skipped, so nothing below a broken header lands in the
        // section before it. The name is not entered in sections_seen, so a proper header of the
        // same name further down still counts as the first.
        section = Section{SectionKind::repeated};
        return;
      }
      header(t.substr(1, close - 1), number);
      std::string_view rest = trim(strip_comment(t.substr(close + 1)));
      if (!rest.empty() && !rest.starts_with(";"))
        diag(number, "section-text-after",
             cat({"text after the section header is ignored: '", printable_text(rest), "'"}));
      return;
    }
    // The first = splits the line, so a value may contain more of them.
    size_t eq = t.find('=');
    if (eq == std::string_view::npos) {
      stray(content, t, number);
      return;
    }
    std::string_view key = trim(t.substr(0, eq));
    if (key.empty()) {
      diag(number, "line-unreadable", cat({"a value without a key: '", printable_text(t), "'"}));
      return;
    }
    key_value(key, trim(strip_comment(t.substr(eq + 1))), number);
  }
};

}  // namespace

// The reference is into a growing vector: add a fix or extend the message before the next diag()
// call, and keep an index if the diagnostic is needed later.
Diagnostic& ParseState::diag(int line, CodeName code, std::string message) {
  panel.diagnostics.push_back(diagnostic(line, code, std::move(message)));
  return panel.diagnostics.back();
}

// Needs a line from 1 up to the number of lines; 0, which stands for the whole file in a
// diagnostic, is not valid here. The view points into panel.text.
std::string_view ParseState::content(int line) const {
  const TextLine& l = panel.lines[static_cast<size_t>(line) - 1];
  return std::string_view(panel.text).substr(l.begin, l.end - l.begin);
}

// Replaces only the key and keeps the indent, the spaces around the = and the rest: "  fle =
// a.bmp" with "file" gives "  file = a.bmp". The line must contain an = with a key before it.
std::string ParseState::with_key(int line, std::string_view key) const {
  std::string_view c = content(line);
  size_t eq = c.find('=');
  size_t begin = c.find_first_not_of(" \t");
  size_t end = eq;
  while (end > begin && (c[end - 1] == ' ' || c[end - 1] == '\t')) --end;
  return std::string(c.substr(0, begin)) + std::string(key) + std::string(c.substr(end));
}

// Cuts before the trailing run of digits: "gauge07" gives "gauge" and "07", and a key without
// digits at the end gives an empty second part. Both are views into the key.
std::pair<std::string_view, std::string_view> split_digits(std::string_view key) {
  size_t end = key.size();
  while (end > 0 && key[end - 1] >= '0' && key[end - 1] <= '9') --end;
  return {key.substr(0, end), key.substr(end)};
}

std::string two_digits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// Finds the window or appends one, so the list grows in order of first use. The reference is valid
// until another window is added to the same list.
Window& window_for(std::vector<Window>& list, int number) {
  for (Window& w : list)
    if (w.number == number) return w;
  list.push_back({});
  list.back().number = number;
  return list.back();
}

// The steps depend on each other: decoding, splitting into lines, collecting [Strings], reading
// the lines, then the checks on the whole panel, and sorting last.
Panel parse_panel(std::string_view bytes) {
  Parser p;
  p.panel.encoding = detect_encoding(bytes);
  p.panel.text = decode_text(bytes, p.panel.encoding, &p.panel.tail);
  const std::string_view text = p.panel.text;
  p.panel.lines = split_lines(text);
  // A NUL ends the reading with this diagnostic alone; no sections are read and check_panel() is
  // not run.
  if (size_t nul = text.find('\0'); nul != std::string_view::npos) {
    auto at = std::upper_bound(p.panel.lines.begin(), p.panel.lines.end(), nul,
                               [](size_t n, const TextLine& l) { return n < l.next; });
    p.diag(static_cast<int>(at - p.panel.lines.begin()) + 1, "not-text",
           "a NUL byte: this is not a panel.cfg text file (nor UTF-16 with a byte-order mark)");
    // The move is written out because a member of a local is not moved by a plain return and would
    // be copied.
    return std::move(p.panel);
  }
  /* [Strings] wherever it stands: its names hold for every gauge line */
  bool in_strings = false;
  // A pass of its own, because a gauge line may use a name that is defined further down, and
  // expand() needs the table to be complete.
  for (const TextLine& l : p.panel.lines) {
    std::string_view t = trim(text.substr(l.begin, l.end - l.begin));
    if (t.starts_with("[")) {
      size_t close = t.find(']');
      // Each header switches this on or off; a header without its ] switches it off, so the lines
      // after it are not taken as strings.
      in_strings = close != std::string_view::npos && lower_case(trim(t.substr(1, close - 1))) == "strings";
      continue;
    }
    size_t eq = t.find('=');
    if (!in_strings || eq == std::string_view::npos || t.starts_with("//") || t.starts_with(";")) continue;
    std::string_view name = trim(t.substr(0, eq));
    // The length test keeps a single quote mark from counting as both the opening and the closing
    // one, which would make the length passed to substr wrap round.
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
    std::string_view value = trim(strip_comment(t.substr(eq + 1)));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    p.panel.strings.emplace(lower_case(name), std::string(value)); /* the first one counts */
  }
  int number = 0;
  for (const TextLine& l : p.panel.lines) p.line(text.substr(l.begin, l.end - l.begin), ++number);
  check_panel(p);
  // Has to come after check_panel(): sorting moves the diagnostics, and the indexes kept in
  // title_fixes and renumbers would then point at others.
  sort_by_line(p.panel.diagnostics);
  return std::move(p.panel);
}

}  // namespace bench::panelcfg
