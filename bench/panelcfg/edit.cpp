/*
** Putting Morvaltine into a window: one line rewritten or inserted, the rest of
** the bytes (endings, comments, order, code page) copied as they were.
*/
#include "bench/panelcfg/edit.h"

#include <algorithm>
#include <cmath>

#include "bench/panelcfg/text.h"
#include "bench/render/renderer.h"

namespace bench::panelcfg {

namespace {

std::string two_digits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

std::string box_text(const Placement& p) {
  int w = p.w.value_or(kPanelWidth);
  int h = p.h   ? *p.h
          : p.w ? std::max(1, static_cast<int>(std::floor(double(*p.w) * kPanelHeight / kPanelWidth + 0.5)))
                : kPanelHeight;
  return std::to_string(p.x) + ", " + std::to_string(p.y) + ", " + std::to_string(w) + ", " +
         std::to_string(h);
}

/* The ending of a line, or the file's first one where the line has none. */
std::string_view ending(std::string_view bytes, const TextLine& line, const std::vector<TextLine>& all) {
  if (line.next > line.end) return bytes.substr(line.end, line.next - line.end);
  for (const TextLine& l : all)
    if (l.next > l.end) return bytes.substr(l.end, l.next - l.end);
  return "\r\n"; /* the simulator's files come from Windows */
}

}  // namespace

std::optional<Placement> parse_placement(std::string_view text, std::string* why) {
  std::vector<std::string_view> parts = split_commas(text);
  Placement p;
  auto fail = [&](std::string message) {
    if (why) *why = std::move(message);
    return std::nullopt;
  };
  if (parts.size() < 3 || parts.size() > 5)
    return fail("--place takes N,X,Y[,W[,H]], not '" + printable_text(text) + "'");
  auto n = parse_window_number(parts[0]);
  if (!n) return fail("--place: '" + printable_text(parts[0]) + "' is not a window number from 0 to 63");
  p.window = *n;
  auto x = parse_int(parts[1]), y = parse_int(parts[2]);
  if (!x || !y || std::abs(*x) > kMaxDesignUnits || std::abs(*y) > kMaxDesignUnits)
    return fail("--place: X and Y are whole numbers from -" + std::to_string(kMaxDesignUnits) + " to " +
                std::to_string(kMaxDesignUnits));
  p.x = *x;
  p.y = *y;
  for (size_t i = 3; i < parts.size(); ++i) {
    auto v = parse_int(parts[i]);
    if (!v || *v <= 0 || *v > kMaxDesignUnits)
      return fail("--place: W and H are whole numbers from 1 to " + std::to_string(kMaxDesignUnits));
    (i == 3 ? p.w : p.h) = *v;
  }
  return p;
}

Edit place_morvaltine(std::string_view bytes, const Panel& panel, const Placement& placement) {
  Edit edit;
  const std::string name = "Window" + two_digits(placement.window);
  const Window* w = panel.window(placement.window);
  if (w == nullptr || w->title_line == 0) {
    edit.error = name + " is not in [Window Titles]; nothing written";
    return edit;
  }
  if (w->line == 0) {
    edit.error = name + " has no [" + name + "] section; nothing written";
    return edit;
  }
  const std::vector<TextLine>& lines = panel.lines;
  auto existing =
      std::find_if(w->gauges.begin(), w->gauges.end(), [](const GaugeLine& g) { return g.morvaltine; });
  std::string out;
  if (existing != w->gauges.end()) {
    /* the key and the File!Gauge as written, the comment and ending kept */
    const TextLine& l = lines[static_cast<size_t>(existing->line) - 1];
    std::string_view content = bytes.substr(l.begin, l.end - l.begin);
    size_t eq = content.find('=');
    std::string_view value = content.substr(eq + 1);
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
    line += std::string(head.substr(0, lead)) + std::string(fields.empty() ? "" : fields[0]) + ", " +
            box_text(placement);
    for (size_t i = 5; i < fields.size(); ++i) line += ", " + std::string(fields[i]);
    line += std::string(before_comment) + std::string(tail);
    out.reserve(bytes.size() + 32);
    out.append(bytes.substr(0, l.begin));
    out += line;
    out.append(bytes.substr(l.end));
    edit.line = existing->line;
    edit.content = line;
  } else {
    int highest = -1, after = w->line;
    for (const GaugeLine& g : w->gauges) {
      highest = std::max(highest, g.number);
      after = std::max(after, g.line);
    }
    if (w->gauges.empty()) after = w->last_line;
    const TextLine& l = lines[static_cast<size_t>(after) - 1];
    const std::string_view eol = ending(bytes, l, lines);
    std::string line = "gauge" + two_digits(highest + 1) + "=" + std::string(kModuleName) + "!" +
                       std::string(kModuleName) + ", " + box_text(placement);
    out.append(bytes.substr(0, l.next));
    if (l.next == l.end) out += eol; /* the last line had no ending */
    out += line;
    out += eol;
    out.append(bytes.substr(l.next));
    edit.line = after + 1;
    edit.added = true;
    edit.content = line;
  }
  edit.text = std::move(out);
  return edit;
}

std::string unified_diff(std::string_view before, std::string_view after, const std::string& name) {
  if (before == after) return "";
  constexpr size_t kContext = 3;
  auto text_lines = [](std::string_view bytes) {
    std::vector<std::string_view> out;
    for (const TextLine& l : split_lines(bytes)) out.push_back(bytes.substr(l.begin, l.end - l.begin));
    return out;
  };
  std::vector<std::string_view> a = text_lines(before), b = text_lines(after);
  size_t prefix = 0;
  while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix]) ++prefix;
  size_t suffix = 0;
  while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
         a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix])
    ++suffix;
  size_t start = prefix > kContext ? prefix - kContext : 0;
  size_t a_end = std::min(a.size(), a.size() - suffix + kContext),
         b_end = std::min(b.size(), b.size() - suffix + kContext);
  auto range = [](size_t from, size_t count) {
    return std::to_string(count == 0 ? from : from + 1) + (count == 1 ? "" : "," + std::to_string(count));
  };
  std::string out = "--- " + name + "\n+++ " + name + "\n@@ -" + range(start, a_end - start) + " +" +
                    range(start, b_end - start) + " @@\n";
  for (size_t i = start; i < prefix; ++i) out += " " + std::string(a[i]) + "\n";
  for (size_t i = prefix; i < a.size() - suffix; ++i) out += "-" + std::string(a[i]) + "\n";
  for (size_t i = prefix; i < b.size() - suffix; ++i) out += "+" + std::string(b[i]) + "\n";
  for (size_t i = a.size() - suffix; i < a_end; ++i) out += " " + std::string(a[i]) + "\n";
  return out;
}

}  // namespace bench::panelcfg
