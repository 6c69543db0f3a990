/*
** Putting Morvaltine into a window and applying fix-its: lines rewritten or one
** inserted in the file's text, the rest (endings, comments, order) copied as it
** was, and the text encoded as the file was.
*/
#include "bench/panelcfg/edit.h"

#include <algorithm>
#include <map>

#include "bench/base/gauge_shape.h"
#include "bench/panelcfg/line_diff.h"
#include "bench/panelcfg/text.h"
#include "bench/panelcfg/vc_sheet.h"

namespace bench::panelcfg {

namespace {

// Pads to two digits at least: 7 gives "07" and 12 gives "12".
std::string two_digits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// A height given is used as it is, with or without a width; failing that it follows from the
// width, and only with neither does the default height apply.
std::string box_text(const Placement& p) {
  int w = p.w.value_or(kPanelWidth);
  int h = p.h ? *p.h : p.w ? gauge_height_for_width(*p.w) : kPanelHeight;
  return std::to_string(p.x) + ", " + std::to_string(p.y) + ", " + std::to_string(w) + ", " +
         std::to_string(h);
}

/* The ending of a line, or the file's first one where the line has none. */
std::string_view ending(std::string_view text, const TextLine& line, const std::vector<TextLine>& all) {
  // next lies past end only where the line has an ending, so the slice is that ending exactly as
  // written.
  if (line.next > line.end) return text.substr(line.end, line.next - line.end);
  for (const TextLine& l : all)
    if (l.next > l.end) return text.substr(l.end, l.next - l.end);
  return "\r\n"; /* the simulator's files come from Windows */
}

// Both bounds are included. This serves X and Y, which may be negative; W and H have a stricter
// test of their own.
bool in_design_range(int v) { return v >= -kMaxDesignUnits && v <= kMaxDesignUnits; }

}  // namespace

// Reads the fields from left to right and stops at the first bad one. "2,10,20,300" gives window
// 2, x 10, y 20 and w 300 with h unset, which leaves the height to box_text.
Result<Placement> parse_placement(std::string_view text) {
  std::vector<std::string_view> parts = split_commas(text);
  Placement p;
  if (parts.size() < 3 || parts.size() > 5)
    return fail("--place takes N,X,Y[,W[,H]], not '" + printable_text(text) + "'");
  auto n = parse_target(parts[0]);
  if (!n)
    return fail("--place: '" + printable_text(parts[0]) +
                "' is not a window number from 0 to 63 nor a virtual cockpit (vc01)");
  p.window = *n;
  auto x = parse_int(parts[1]), y = parse_int(parts[2]);
  if (!x || !y || !in_design_range(*x) || !in_design_range(*y))
    return fail("--place: X and Y are whole numbers from -" + std::to_string(kMaxDesignUnits) + " to " +
                std::to_string(kMaxDesignUnits));
  p.x = *x;
  p.y = *y;
  // Field 3 is W and field 4 is H; with neither there the loop does not run and both stay unset.
  for (size_t i = 3; i < parts.size(); ++i) {
    auto v = parse_int(parts[i]);
    // Zero is refused along with negative sizes, so a placement read here cannot write a gauge of
    // size 0.
    if (!v || *v <= 0 || *v > kMaxDesignUnits)
      return fail("--place: W and H are whole numbers from 1 to " + std::to_string(kMaxDesignUnits));
    (i == 3 ? p.w : p.h) = *v;
  }
  return p;
}

// Works on the decoded panel.text, where the offsets in `lines` apply, and encodes only at the
// end. Either the first Morvaltine line is rewritten in place or a new line is inserted; each
// error returns before edit.text is set.
Edit place_morvaltine(const Panel& panel, const Placement& placement) {
  Edit edit;
  const std::string name = target_name(placement.window);
  const Window* w = find_target(panel, placement.window);
  if (w == nullptr) {
    edit.error = name + " has no [" + name + "] section; nothing written";
    return edit;
  }
  const std::string_view text = panel.text;
  const std::vector<TextLine>& lines = panel.lines;
  auto existing =
      std::find_if(w->gauges.begin(), w->gauges.end(), [](const GaugeLine& g) { return g.morvaltine; });
  std::string out;
  out.reserve(text.size() + 64);
  if (existing != w->gauges.end()) {
    /* the key and the File!Gauge as written, the comment and ending kept */
    const TextLine& l = lines[static_cast<size_t>(existing->line) - 1];
    std::string_view content = text.substr(l.begin, l.end - l.begin);
    // Not checked for npos: a line listed in `gauges` is relied on to hold an '='.
    size_t eq = content.find('=');
    std::string_view value = content.substr(eq + 1);
    // The comment is split off before the commas are looked for, or a comma inside it would count
    // as a field.
    size_t comment = value.find("//");
    std::string_view tail = comment == std::string_view::npos ? std::string_view{} : value.substr(comment);
    std::string_view head = comment == std::string_view::npos ? value : value.substr(0, comment);
    std::vector<std::string_view> fields = split_commas(head);
    /* the blanks before the comment, as they were */
    std::string_view before_comment;
    if (!tail.empty()) {
      size_t keep = head.size();
      while (keep > 0 && (head[keep - 1] == ' ' || head[keep - 1] == '\t')) --keep;
      before_comment = head.substr(keep);
    }
    std::string line(content.substr(0, eq + 1));
    size_t lead = 0;
    while (lead < head.size() && (head[lead] == ' ' || head[lead] == '\t')) ++lead;
    // Fields 1 to 4 give way to the new box. Placed at 10, 20 with no size,
    // "gauge03=Morvaltine!Morvaltine, 1, 2, 300, 200 // left" becomes
    // "gauge03=Morvaltine!Morvaltine, 10, 20, 418, 366 // left".
    line += std::string(head.substr(0, lead)) + std::string(fields.empty() ? "" : fields[0]) + ", " +
            box_text(placement);
    // Whatever follows the four box numbers on the line is carried over behind the new ones.
    for (size_t i = 5; i < fields.size(); ++i) line += ", " + std::string(fields[i]);
    line += std::string(before_comment) + std::string(tail);
    out.append(text.substr(0, l.begin));
    out += line;
    // Resumes at end, not next, so the line keeps its own ending.
    out.append(text.substr(l.end));
    edit.line = existing->line;
    edit.content = line;
  } else {
    std::optional<int> number = GaugeNumbers(*w).next();
    if (!number) {
      edit.error = name + " has a gauge line of every number from gauge00 to gauge" +
                   std::to_string(kMaxGaugeNumber) + ", the highest the simulator reads; nothing written";
      return edit;
    }
    // Lines count from 1, so 0 can stand for no gauge key found; the new line then goes after the
    // section's last line. The maximum is taken so that the order of gauge_keys does not matter.
    int after = 0;
    for (const GaugeKey& k : w->gauge_keys) after = std::max(after, k.line);
    if (after == 0) after = w->last_line;
    const TextLine& l = lines[static_cast<size_t>(after) - 1];
    const std::string_view eol = ending(text, l, lines);
    std::string line = "gauge" + two_digits(*number) + "=" + std::string(kModuleName) + "!" +
                       std::string(kModuleName) + ", " + box_text(placement);
    // Copies up to next, so the line before the new one keeps its ending.
    out.append(text.substr(0, l.next));
    if (l.next == l.end) out += eol; /* the last line had no ending */
    out += line;
    out += eol;
    out.append(text.substr(l.next));
    edit.line = after + 1;
    edit.added = true;
    edit.content = line;
  }
  edit.text = encode_text(panel, out);
  return edit;
}

// Works in two passes: the first chooses fixes in the order of the diagnostics, the second writes
// them in the order of the lines. When two fixes want one line, the earlier diagnostic wins.
Fixes apply_fixes(const Panel& panel, const std::vector<std::string>& codes, int at_line) {
  Fixes result;
  // Ordered by line, which the copying below needs as it only moves forward. The values point into
  // the panel's own fixes, so no text is copied, and the panel must stay unchanged meanwhile.
  std::map<int, const std::string*> changed;
  for (const Diagnostic& d : panel.diagnostics) {
    const bool chosen = (codes.empty() || std::find(codes.begin(), codes.end(), d.code) != codes.end()) &&
                        (at_line == 0 || d.line == at_line);
    if (d.fix.empty() || !chosen) continue;
    // Every line of the fix is tested before any is recorded, so a fix goes in whole or not at
    // all. A line number outside the file also makes it skipped.
    const bool free = std::none_of(d.fix.begin(), d.fix.end(), [&](const FixLine& f) {
      return changed.count(f.line) != 0 || f.line < 1 || static_cast<size_t>(f.line) > panel.lines.size();
    });
    if (!free) {
      ++result.skipped;
      continue;
    }
    for (const FixLine& f : d.fix) changed[f.line] = &f.text;
    ++result.applied;
  }
  const std::string_view text = panel.text;
  std::string out;
  out.reserve(text.size() + 64);
  size_t at = 0;
  for (auto [line, content] : changed) {
    const TextLine& l = panel.lines[static_cast<size_t>(line) - 1];
    out.append(text.substr(at, l.begin - at));
    out += *content;
    // Continuing from end leaves the line's ending to the next slice copied.
    at = l.end;
  }
  // Copies what follows the last changed line, or the whole text when no fix was applied.
  out.append(text.substr(at));
  result.text = encode_text(panel, out);
  return result;
}

std::string unified_diff(std::string_view before, std::string_view after, const std::string& name) {
  if (before == after) return "";
  constexpr size_t kContext = 3;
  /* each line as shown: UTF-8, control bytes but tabs escaped, \r where its ending has one */
  auto text_lines = [](std::string_view bytes) {
    Panel file;
    // Each version has its encoding detected by itself, and the Panel is only a carrier for what
    // utf8_of needs.
    file.encoding = detect_encoding(bytes);
    file.text = decode_text(bytes, file.encoding, nullptr);
    const std::string_view t = file.text;
    std::vector<std::string> out;
    for (const TextLine& l : split_lines(t)) {
      std::string shown;
      for (char c : utf8_of(file, t.substr(l.begin, l.end - l.begin)))
        shown += c == '\t' ? std::string(1, c) : printable_text(std::string_view(&c, 1));
      // With the mark in the shown text, a line whose ending alone went from LF to CRLF compares
      // as changed.
      if (t.substr(l.end, l.next - l.end).find('\r') != std::string_view::npos) shown += "\\r";
      out.push_back(std::move(shown));
    }
    return out;
  };
  const std::vector<std::string> a = text_lines(before), b = text_lines(after);
  /* the changed runs: lines changed in place when the counts agree (fix-its),
     else the fewest lines removed and added */
  using Run = LineRun;
  std::vector<Run> runs;
  if (a.size() == b.size()) {
    // Lines are paired by position and neighbours join into one run: changes at indexes 3, 4 and 8
    // give the runs 3 to 5 and 8 to 9, ends excluded.
    for (size_t i = 0; i < a.size(); ++i) {
      if (a[i] == b[i]) continue;
      if (!runs.empty() && runs.back().a1 == i)
        runs.back().a1 = runs.back().b1 = i + 1;
      else
        runs.push_back({i, i + 1, i, i + 1});
    }
  } else {
    runs = changed_runs(a, b);
  }
  if (runs.empty()) return ""; /* the same lines: only bytes the diff does not show differ */
  // Turns a start from 0 into the header's count from 1 and drops a count of 1: (4, 3) gives "5,3"
  // and (4, 1) gives "5". An empty range names the line before it, so (0, 0) gives "0,0".
  auto range = [](size_t from, size_t count) {
    return std::to_string(count == 0 ? from : from + 1) + (count == 1 ? "" : "," + std::to_string(count));
  };
  std::string out = "--- " + name + "\n+++ " + name + "\n";
  // Two runs with six unchanged lines between them share a hunk, three lines of context for each;
  // with seven they are split.
  for (size_t r = 0; r < runs.size();) {
    /* runs whose contexts touch go into one hunk */
    size_t last = r;
    while (last + 1 < runs.size() && runs[last + 1].a0 - runs[last].a1 <= 2 * kContext) ++last;
    // Unsigned on purpose of no harm: when lines were removed earlier the difference wraps round,
    // and adding it to a0 wraps back to the right place.
    const size_t shift = runs[r].b0 - runs[r].a0; /* lines added before this hunk */
    const size_t a0 = runs[r].a0 > kContext ? runs[r].a0 - kContext : 0;
    const size_t a1 = std::min(a.size(), runs[last].a1 + kContext);
    const size_t b1 = std::min(b.size(), runs[last].b1 + kContext);
    // One line changed at index 4 of a 20-line file has context from 1 to 8, so the header reads
    // "@@ -2,7 +2,7 @@".
    out += "@@ -" + range(a0, a1 - a0) + " +" + range(a0 + shift, b1 - (a0 + shift)) + " @@\n";
    size_t at = a0;
    for (size_t k = r; k <= last; ++k) {
      // Context is taken from `a` alone, since outside the runs both versions show the same lines.
      for (; at < runs[k].a0; ++at) out += " " + a[at] + "\n";
      for (size_t i = runs[k].a0; i < runs[k].a1; ++i) out += "-" + a[i] + "\n";
      for (size_t i = runs[k].b0; i < runs[k].b1; ++i) out += "+" + b[i] + "\n";
      at = runs[k].a1;
    }
    for (; at < a1; ++at) out += " " + a[at] + "\n";
    r = last + 1;
  }
  return out;
}

}  // namespace bench::panelcfg
