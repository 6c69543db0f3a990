/*
** Gauge lines moved, removed and duplicated, windows' keys and titles set, and
** windows added: each as the fewest bytes changed in the file's text, which is
** then encoded as the file was.
*/
#include "bench/panelcfg/edit_ops.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "bench/base/gauge_shape.h"
#include "bench/panelcfg/text.h"
#include "bench/panelcfg/vc_sheet.h"

namespace bench::panelcfg {

namespace {

/* the reader refuses a larger file, so no edit writes one */
constexpr size_t kLargestFile = size_t(1) << 20;
/* the screen a new window's window_size and window_pos are worked out on */
constexpr int kScreenWidth = 1024, kScreenHeight = 768;

// Pads to at least two digits and doesn't cut longer numbers: 7 gives "07", 63 gives "63", 100
// gives "100".
std::string two_digits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }
std::string window_name(int n) { return "Window" + two_digits(n); }
bool blank(char c) { return c == ' ' || c == '\t'; }

// A refusal carries only the reason: text stays empty and line stays 0, so a caller has to look at
// error before it uses the rest.
LineChange refused(std::string why) {
  LineChange c;
  c.error = std::move(why);
  return c;
}

std::string_view content_of(const Panel& panel, int line) {
  const TextLine& l = panel.lines[static_cast<size_t>(line) - 1];
  return std::string_view(panel.text).substr(l.begin, l.end - l.begin);
}

/* The line ending new lines take: the line's own, else the file's first. */
std::string eol_of(const Panel& panel, int line) {
  const std::string_view text = panel.text;
  if (line >= 1 && static_cast<size_t>(line) <= panel.lines.size()) {
    const TextLine& l = panel.lines[static_cast<size_t>(line) - 1];
    if (l.next > l.end) return std::string(text.substr(l.end, l.next - l.end));
  }
  for (const TextLine& l : panel.lines)
    if (l.next > l.end) return std::string(text.substr(l.end, l.next - l.end));
  return "\r\n"; /* the simulator's files come from Windows */
}

/* Lines to put in after a line (0: before the first), in the file's endings. */
struct Insert {
  int after = 0;
  std::vector<std::string> lines;
};

// Builds the new text in one pass, copying the old text up to each insertion point and then adding
// the new lines. Every after is a line number of the old text, so a caller with several inserts
// needs no correction for the lines the others add.
std::string with_inserts(const Panel& panel, std::vector<Insert> inserts) {
  // The sort must be stable: inserts after the same line go in as the caller listed them, and
  // add_window counts on that when its title and its section meet at one line.
  std::stable_sort(inserts.begin(), inserts.end(),
                   [](const Insert& a, const Insert& b) { return a.after < b.after; });
  const std::string_view text = panel.text;
  std::string out;
  out.reserve(text.size() + 256);
  // Offset into the old text up to which everything has been copied. It only grows, because the
  // inserts are sorted.
  size_t at = 0;
  int ended = 0; /* the last line given an ending it had not */
  for (const Insert& in : inserts) {
    const std::string eol = eol_of(panel, in.after);
    size_t cut = 0;
    if (in.after > 0) {
      const TextLine& l = panel.lines[static_cast<size_t>(in.after) - 1];
      cut = l.next;
      out.append(text.substr(at, cut - at));
      // Without this the first new line would be glued to the old last line. ended keeps a second
      // insert after that same line from adding the ending twice.
      if (l.next == l.end && ended != in.after) out += eol; /* the last line had no ending */
      ended = in.after;
    }
    for (const std::string& line : in.lines) out += line + eol;
    at = cut;
  }
  out.append(text.substr(at));
  return out;
}

// Replaces only the bytes from begin to end, so the line's ending, which starts at end, stays as
// it is.
std::string with_line(const Panel& panel, int line, std::string_view content) {
  const TextLine& l = panel.lines[static_cast<size_t>(line) - 1];
  const std::string_view text = panel.text;
  return std::string(text.substr(0, l.begin)) + std::string(content) + std::string(text.substr(l.end));
}

/* The change's text encoded as the file was, or refused where the reader would
   refuse the file written. */
LineChange finish(const Panel& panel, LineChange change, const std::string& text) {
  // The limit is checked on the encoded bytes rather than on the text, since those are what the
  // reader will measure. Going over it gives up the whole change, its line and content included.
  change.text = encode_text(panel, text);
  if (change.text.size() > kLargestFile)
    return refused("the file would grow past the 1 MiB the reader reads; nothing written");
  return change;
}

/* A section of the file: its name in lower case, its header line and its last
   key line (the header when it has none). */
struct Section {
  std::string name;
  int header = 0, last_key = 0, end = 0; /* end: the next header, or one past the last line */
};

// Walks the lines once. A section opens with end one past the last line, and the next header, if
// there is one, pulls that back to its own line.
std::vector<Section> sections_of(const Panel& panel) {
  std::vector<Section> out;
  const int count = static_cast<int>(panel.lines.size());
  for (int n = 1; n <= count; ++n) {
    std::string_view t = trim(content_of(panel, n));
    // Blank and comment lines don't move last_key, so a key added after it lands beside the
    // section's other keys and ahead of any comments or blank lines that trail the section.
    if (t.empty() || t.starts_with("//") || t.starts_with(";")) continue;
    if (t.front() == '[') {
      if (!out.empty()) out.back().end = n;
      /* a header without its ] names no section the reader knows */
      const size_t close = t.find(']');
      // A header without its ] gets an empty name but is still listed, so the keys under it aren't
      // counted to the section above. last_key starts as the header's own line, which makes an
      // insert into an empty section go directly below the header.
      out.push_back(
          {close == std::string_view::npos ? "" : lower_case(trim(t.substr(1, close - 1))), n, n, count + 1});
    } else if (!out.empty() && t.find('=') != std::string_view::npos) {
      out.back().last_key = n;
    }
  }
  return out;
}

// The name must be given in lower case, as the list holds it. Of several sections with one name
// the first is returned. The pointer is into the vector, so the list must outlive it.
const Section* section_named(const std::vector<Section>& all, std::string_view name) {
  for (const Section& s : all)
    if (s.name == name) return &s;
  return nullptr;
}

// Looks up by header line instead of name, so the section found is the very one the Window was
// read from, even when the file repeats a name.
const Section* section_at(const std::vector<Section>& all, int header) {
  for (const Section& s : all)
    if (s.header == header) return &s;
  return nullptr;
}

/* The key's first line in the section, or 0. */
int key_line(const Panel& panel, const Section& s, std::string_view key) {
  // Searches strictly between the header and the section's end, so an equal key in another section
  // can't match. The key is compared in lower case and must be passed that way.
  for (int n = s.header + 1; n < s.end; ++n) {
    std::string_view t = trim(content_of(panel, n));
    const size_t eq = t.find('=');
    // Commented-out keys are skipped: "//visible=1" is not taken for the visible line.
    if (t.starts_with("//") || t.starts_with(";") || eq == std::string_view::npos) continue;
    if (lower_case(trim(t.substr(0, eq))) == key) return n;
  }
  return 0;
}

/* A key line with a new value: the blanks around it and a trailing comment kept. */
std::string with_value(std::string_view content, std::string_view value) {
  // The content must hold an '='. For "visible = 0  // day" and the value 1, lead is 1 and keep is
  // 2 within " 0  // day", which gives "visible = 1  // day".
  const size_t eq = content.find('=');
  std::string_view rest = content.substr(eq + 1);
  size_t lead = 0;
  while (lead < rest.size() && blank(rest[lead])) ++lead;
  const size_t comment = rest.find("//");
  // keep starts at the comment or the line's end and moves back over blanks, but not below lead.
  // With an empty value the two meet, and the new value is put in with nothing cut out.
  size_t keep = comment == std::string_view::npos ? rest.size() : comment;
  while (keep > lead && blank(rest[keep - 1])) --keep;
  return std::string(content.substr(0, eq + 1 + lead)) + std::string(value) + std::string(rest.substr(keep));
}

/* Where a line of the file is a gauge key of a window (or a virtual cockpit). */
const Window* owner_of(const Panel& panel, int line) {
  // Searches gauge_keys and not gauges, so a gauge line whose value could not be read still has an
  // owner and can be removed or duplicated. The pointer is into the panel.
  for (const auto* list : {&panel.windows, &panel.vcockpits})
    for (const Window& w : *list)
      for (const GaugeKey& k : w.gauge_keys)
        if (k.line == line) return &w;
  return nullptr;
}

/* The fields of a gauge line's value before its comment: each trimmed, as offsets
   into the line. */
struct Field {
  size_t begin, end;
};
std::vector<Field> gauge_fields(std::string_view content) {
  std::vector<Field> out;
  // For "gauge00=A!B, 10, 20 // x" the fields are "A!B", "10" and "20". Field 0 is the File!Gauge
  // part and 1 to 4 are X, Y, W and H, the numbering move_gauge relies on.
  const size_t eq = content.find('=');
  size_t stop = content.find("//", eq + 1);
  if (stop == std::string_view::npos) stop = content.size();
  for (size_t start = eq + 1;;) {
    size_t comma = content.find(',', start);
    // A comma inside the comment lies beyond stop and must not split anything, so the field ends
    // at stop instead.
    if (comma == std::string_view::npos || comma > stop) comma = stop;
    size_t b = start, e = comma;
    while (b < e && blank(content[b])) ++b;
    while (e > b && blank(content[e - 1])) --e;
    // Empty fields are kept, with begin equal to end, so that later fields hold their positions.
    // At least one field is pushed for any line.
    out.push_back({b, e});
    if (comma == stop) break;
    start = comma + 1;
  }
  return out;
}

// Both ends are allowed. Callers pass 0 as the low end for a position's absolute value and 1 for a
// width or height.
bool in_range(int v, int low) { return v >= low && v <= kMaxDesignUnits; }

int rounded_ratio(int64_t a, int64_t b, int64_t c) { /* a * b / c, halves up, at least 1 */
  // Doubling both sides turns adding half of c into whole-number work: 100 * 3 / 8 is 37.5, and
  // (600 + 8) / 16 gives 38. The 64-bit operands keep the product from overflowing int. c must be
  // positive.
  return std::max<int>(1, static_cast<int>((2 * a * b + c) / (2 * c)));
}

/* "0.408": num / den in thousandths, halves up, in whole-number arithmetic so that
   every build writes the same digits. */
std::string fraction_text(int num, int den) {
  // For 418 of 1024: (836000 + 1024) / 2048 is 408, written "0.408". den must be positive and num
  // not negative.
  const int64_t thousandths = (int64_t{num} * 2000 + den) / (2 * int64_t{den});
  // The zeros in front matter: 8 of 1024 is 8 thousandths, and without padding it would read as
  // "0.8" instead of "0.008".
  std::string digits = std::to_string(thousandths % 1000);
  return std::to_string(thousandths / 1000) + "." + std::string(3 - digits.size(), '0') + digits;
}

/* A title as the file's text holds it: UTF-8, or the Windows code page; empty and
   why where it cannot be. */
Result<std::string> title_text(const Panel& panel, std::string_view title) {
  title = trim(title);
  if (title.empty()) return fail(std::string("a window title cannot be empty"));
  // This has to come before the code page loop below, which takes each character's length from its
  // first byte and would misread broken sequences.
  if (valid_utf8(title) != title) return fail(std::string("the title is not valid UTF-8"));
  // Read as unsigned so that the bytes of non-ASCII characters, 0x80 and up, don't count as
  // control characters. A line break let through here would split the title into two lines of the
  // file.
  for (unsigned char c : title)
    if (c < 0x20 || c == 0x7f)
      return fail(std::string("a window title is one line of text, without control characters"));
  if (title.find("//") != std::string_view::npos)
    return fail(std::string("'//' starts a comment in panel.cfg, so a title cannot hold it"));
  // For the other encodings the title stays UTF-8 here, and encode_text converts it with the rest
  // of the text.
  if (panel.encoding != Encoding::code_page) return std::string(title);
  /* each character as the code page's byte whose UTF-8 it is */
  std::string out;
  for (size_t i = 0; i < title.size();) {
    const unsigned char lead = static_cast<unsigned char>(title[i]);
    // The first byte gives the length: below 0x80 one byte, below 0xE0 two, below 0xF0 three, else
    // four.
    const size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    const std::string_view ch = title.substr(i, n);
    i += n;
    if (n == 1) {
      out += ch;
      continue;
    }
    bool found = false;
    // The reverse mapping is found by trying each of the 128 upper bytes, which needs no second
    // table that could disagree with cp1252_to_utf8.
    for (int b = 0x80; b <= 0xFF && !found; ++b) {
      const char byte = static_cast<char>(b);
      if (cp1252_to_utf8(std::string_view(&byte, 1)) == ch) {
        out += byte;
        found = true;
      }
    }
    if (!found)
      return fail("'" + std::string(ch) +
                  "' has no place in the Windows code page this panel.cfg is written in; the simulator "
                  "could not show it");
  }
  return out;
}

/* Where a title line goes: after the last title of [Window Titles], or a new
   section at the top of the file. */
Insert title_insert(const std::vector<Section>& sections, int window, const std::string& title) {
  const std::string line = window_name(window) + "=" + title;
  // When [Window Titles] is there but empty, last_key is its header, so the title goes right under
  // it.
  if (const Section* s = section_named(sections, "window titles")) return {s->last_key, {line}};
  return {0, {"[Window Titles]", line}};
}

// Accepts exactly count numbers. The reason for a failure is left empty because set_window_key,
// the caller, writes its own message.
Result<std::vector<double>> numbers_of(std::string_view value, size_t count) {
  std::vector<double> out;
  for (std::string_view part : split_commas(value)) {
    std::string s(part);
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    // The whole part must be used up, so "0.5x" fails. The range test is written as a negation so
    // that NaN, which compares false with everything, is refused along with infinity.
    if (s.empty() || end != s.c_str() + s.size() || !(v > -1e6 && v < 1e6)) return fail(std::string());
    out.push_back(v);
  }
  if (out.size() != count) return fail(std::string());
  return out;
}

}  // namespace

const char* change_kind_name(LineChange::Kind kind) {
  switch (kind) {
    case LineChange::Kind::added: return "added";
    case LineChange::Kind::removed: return "removed";
    default: return "changed";
  }
}

Result<int> gauge_key_line(const Panel& panel, int window, std::string_view key) {
  // A window that is absent and a key that is absent get different messages, and this one comes
  // first.
  const Window* w = find_target(panel, window);
  if (w == nullptr) return fail(target_name(window) + " has no [" + target_name(window) + "] section");
  const std::string lower = lower_case(trim(key));
  // Allows one to three characters after "gauge". They are compared by value further down, so
  // "gauge3" finds a line written gauge03.
  auto n = lower.starts_with("gauge") && lower.size() > 5 && lower.size() <= 8 ? parse_int(lower.substr(5))
                                                                               : std::nullopt;
  // The digit check stands beside parse_int so that nothing but 0 to 9 can follow "gauge",
  // whatever else parse_int may accept.
  if (!n || *n < 0 || lower.find_first_not_of("0123456789", 5) != std::string::npos)
    return fail("'" + printable_text(key) + "' is not a gauge key (gauge00 to gauge" +
                std::to_string(kMaxGaugeNumber) + ")");
  for (const GaugeKey& k : w->gauge_keys)
    if (k.number == *n) return k.line;
  return fail(target_name(window) + " has no " + printable_text(key) + " line");
}

LineChange move_gauge(const Panel& panel, int line, const GaugeBox& box) {
  // A line passes two lookups: owner_of proves it is a gauge key, then the search in gauges proves
  // its value was read as a gauge with a position. The second can fail where the first succeeds.
  const Window* w = owner_of(panel, line);
  if (w == nullptr) return refused("line " + std::to_string(line) + " is not a gauge line of a window");
  auto g =
      std::find_if(w->gauges.begin(), w->gauges.end(), [&](const GaugeLine& x) { return x.line == line; });
  if (g == w->gauges.end())
    return refused("line " + std::to_string(line) + " has no File!Gauge, X, Y to move (see its diagnostic)");
  // X and Y may be negative, so their absolute values are tested; W and H are tested only when
  // given.
  if (!in_range(std::abs(box.x), 0) || !in_range(std::abs(box.y), 0) || (box.w && !in_range(*box.w, 1)) ||
      (box.h && !in_range(*box.h, 1)))
    return refused("X and Y are whole numbers from -" + std::to_string(kMaxDesignUnits) + " to " +
                   std::to_string(kMaxDesignUnits) + ", W and H from 1 to " +
                   std::to_string(kMaxDesignUnits));
  const std::string_view content = content_of(panel, line);
  const std::vector<Field> fields = gauge_fields(content);
  // The number as the line itself spells it, or none when the field is missing or isn't a number.
  // A missing W therefore equals an empty g->w, while a field that names a string differs from its
  // resolved value.
  auto raw = [&](size_t i) {
    return i < fields.size() ? parse_int(content.substr(fields[i].begin, fields[i].end - fields[i].begin))
                             : std::nullopt;
  };
  /* numbers that come from [Strings] are not the line's to change */
  if (fields.size() < 3 || raw(1) != g->x || raw(2) != g->y || raw(3) != g->w || raw(4) != g->h)
    return refused("line " + std::to_string(line) + ": its numbers come from [Strings]; change them there");
  // Only a width given alone, on a line that has a height, leads to a new height. For a picture of
  // its own of 200 x 100, a width of 150 gives 75. If no case below applies, h stays empty and the
  // written height is left alone.
  std::optional<int> h = box.h;
  if (box.w && !h && g->h) {
    /* a width alone keeps the gauge's shape */
    if (g->morvaltine)
      h = gauge_height_for_width(*box.w);
    else if (g->picture && g->picture->own && g->picture->width > 0)
      h = rounded_ratio(*box.w, g->picture->height, g->picture->width);
    else if (g->w && *g->w > 0)
      h = rounded_ratio(*box.w, *g->h, *g->w);
  }
  // Indexed like the fields, so slot 0, the File!Gauge part, is empty and the loop starts at 1.
  const std::optional<int> wanted[] = {std::nullopt, box.x, box.y, box.w, h};
  // Taken from between X and Y, so a line written "10,20" gets ",50" and one written "10, 20" gets
  // ", 50".
  std::string sep = fields.size() > 2
                        ? std::string(content.substr(fields[1].end, fields[2].begin - fields[1].end))
                        : std::string(", ");
  std::string out;
  // Offset into the old content up to which out has been filled. Each step copies the untouched
  // bytes before its field, then writes the number.
  size_t at = 0;
  for (size_t i = 1; i < 5; ++i) {
    if (!wanted[i]) continue;
    const std::string v = std::to_string(*wanted[i]);
    if (i < fields.size()) {
      // Compared as numbers, not text, so a field that already has the wanted value keeps its
      // spelling.
      if (raw(i) == wanted[i]) continue;
      out.append(content.substr(at, fields[i].begin - at));
      out += v;
      at = fields[i].end;
    } else {
      // New fields go right after the last one, ahead of trailing blanks and the comment.
      // "gauge00=A!B,10,20 // x" given W 50 and H 40 becomes "gauge00=A!B,10,20,50,40 // x".
      const size_t last = std::max(at, fields.back().end);
      out.append(content.substr(at, last - at));
      out += sep + v;
      at = last;
    }
  }
  out.append(content.substr(at));
  if (out == content)
    return refused("line " + std::to_string(line) + " has these numbers already; nothing written");
  LineChange c;
  c.line = line;
  c.content = out;
  // The text is made from out and not from c.content, because c may already have been moved from
  // when this argument is evaluated.
  return finish(panel, std::move(c), with_line(panel, line, out));
}

LineChange remove_gauge(const Panel& panel, int line) {
  // Being a gauge key of a window is enough here; the value need not be readable.
  if (owner_of(panel, line) == nullptr)
    return refused("line " + std::to_string(line) + " is not a gauge line of a window");
  const TextLine& l = panel.lines[static_cast<size_t>(line) - 1];
  const std::string_view text = panel.text;
  LineChange c;
  c.kind = LineChange::Kind::removed;
  c.line = line;
  c.content = std::string(content_of(panel, line));
  // Cutting up to next takes the ending along, so no blank line is left behind. The line number
  // reported is therefore one of the old text.
  return finish(panel, std::move(c), std::string(text.substr(0, l.begin)) + std::string(text.substr(l.next)));
}

LineChange duplicate_gauge(const Panel& panel, int line) {
  const Window* w = owner_of(panel, line);
  if (w == nullptr) return refused("line " + std::to_string(line) + " is not a gauge line of a window");
  // Numbers are looked for in this window alone, as another window may use the same ones.
  std::optional<int> number = GaugeNumbers(*w).next();
  if (!number)
    return refused("the window has a gauge line of every number from gauge00 to gauge" +
                   std::to_string(kMaxGaugeNumber) + ", the highest the simulator reads; nothing written");
  const std::string_view content = content_of(panel, line);
  // Only the key between the leading blanks and the blanks before '=' is replaced, so "  gauge01 =
  // A!B,0,0 // x" is copied with its indent, spacing and comment.
  size_t key = 0;
  while (key < content.size() && blank(content[key])) ++key;
  size_t key_end = content.find('=');
  while (key_end > key && blank(content[key_end - 1])) --key_end;
  const std::string copy = std::string(content.substr(0, key)) + "gauge" + two_digits(*number) +
                           std::string(content.substr(key_end));
  int after = 0;
  // The highest line wins, not the highest number, since gauge lines may stand in any order. The
  // line being copied is among them, so after can't stay 0.
  for (const GaugeKey& k : w->gauge_keys) after = std::max(after, k.line);
  LineChange c;
  c.kind = LineChange::Kind::added;
  c.line = after + 1;
  c.content = copy;
  return finish(panel, std::move(c), with_inserts(panel, {{after, {copy}}}));
}

LineChange set_window_key(const Panel& panel, int window, std::string_view key, std::string_view value) {
  const Window* w = panel.window(window);
  // A window can be known without having a section of its own, in which case line is 0 and there
  // is nowhere to put a key.
  if (w == nullptr || w->line == 0)
    return refused(window_name(window) + " has no [" + window_name(window) + "] section; nothing written");
  value = trim(value);
  const std::string k = lower_case(key);
  bool ok = false;
  if (k == "window_pos") {
    // Only the form is checked: two numbers, negative ones included, so a window may be placed
    // partly off the screen.
    ok = numbers_of(value, 2).ok();
  } else if (k == "window_size") {
    auto v = numbers_of(value, 2);
    // Both sizes must be above zero, unlike positions; values above 1 pass.
    ok = v && (*v)[0] > 0 && (*v)[1] > 0;
  } else if (k == "size_mm") {
    std::vector<std::string_view> parts = split_commas(value);
    ok = parts.size() == 2 && std::all_of(parts.begin(), parts.end(), [](std::string_view p) {
           auto v = parse_int(p);
           return v && in_range(*v, 1);
         });
  } else if (k == "visible") {
    // Compared as text, so "01" or "1.0" is refused.
    ok = value == "0" || value == "1";
  } else {
    return refused(printable_text(key) +
                   " is not a window key the bench edits (window_pos, window_size, size_mm, visible)");
  }
  if (!ok)
    return refused(k + "=" + printable_text(value) + ": " +
                   (k == "visible" ? std::string("visible takes 0 or 1")
                    : k == "size_mm"
                        ? "size_mm takes W,H, whole numbers from 1 to " + std::to_string(kMaxDesignUnits)
                        : k + " takes two fractions of the screen, X,Y"));
  const std::vector<Section> sections = sections_of(panel);
  const Section* s = section_at(sections, w->line);
  // 0 means the key has no line yet, which is what separates changing a line from adding one.
  const int at = s ? key_line(panel, *s, k) : 0;
  LineChange c;
  if (at != 0) {
    const std::string line = with_value(content_of(panel, at), value);
    if (line == content_of(panel, at))
      return refused("line " + std::to_string(at) + " says so already; nothing written");
    c.line = at;
    c.content = line;
    return finish(panel, std::move(c), with_line(panel, at, line));
  }
  // last_line is the fallback when no section starts at the window's recorded line.
  const int after = s ? s->last_key : w->last_line;
  c.kind = LineChange::Kind::added;
  c.line = after + 1;
  c.content = k + "=" + std::string(value);
  /* the new text made before `c` is moved: the order of a call's arguments is the
     compiler's (the page's compiler moved it first and inserted an empty line) */
  std::string text = with_inserts(panel, {{after, {c.content}}});
  return finish(panel, std::move(c), text);
}

LineChange set_window_title(const Panel& panel, int window, std::string_view title) {
  if (window < 0 || window > kMaxWindow) return refused("no window number " + std::to_string(window));
  auto text = title_text(panel, title);
  if (!text) return refused(text.why());
  const Window* w = panel.window(window);
  LineChange c;
  // title_line is 0 for a window that has a section but no title; it is then handled like one that
  // doesn't exist yet and gets a title line added.
  if (w != nullptr && w->title_line != 0) {
    const std::string line = with_value(content_of(panel, w->title_line), *text);
    if (line == content_of(panel, w->title_line))
      return refused("line " + std::to_string(w->title_line) + " says so already; nothing written");
    c.line = w->title_line;
    c.content = line;
    return finish(panel, std::move(c), with_line(panel, w->title_line, line));
  }
  const Insert in = title_insert(sections_of(panel), window, *text);
  c.kind = LineChange::Kind::added;
  c.line = in.after + static_cast<int>(in.lines.size());
  c.content = in.lines.back();
  return finish(panel, std::move(c), with_inserts(panel, {in}));
}

LineChange add_window(const Panel& panel, const NewWindow& add) {
  if (!in_range(add.w, 1) || !in_range(add.h, 1))
    return refused("a window's W and H are whole numbers from 1 to " + std::to_string(kMaxDesignUnits));
  auto title = title_text(panel, add.title);
  if (!title) return refused(title.why());
  // What counts is a title, not a section, because the titles decide which windows are created.
  auto titled = [&](int n) {
    const Window* w = panel.window(n);
    return w != nullptr && w->title_line != 0;
  };
  // Finds the first number without a title. The loop after it then makes sure no higher number has
  // one, so n really follows the last title.
  int n = 0;
  while (n <= kMaxWindow && titled(n)) ++n;
  if (n > kMaxWindow)
    return refused("the panel has every window the simulator creates, Window00 to Window63");
  for (int later = n + 1; later <= kMaxWindow; ++later)
    if (titled(later))
      return refused("[Window Titles] has no " + window_name(n) + " but has " + window_name(later) +
                     ": the simulator creates no window after that gap, so a new one would never show; close "
                     "the gap first (its fix-it)");
  if (const Window* w = panel.window(n); w != nullptr && w->line != 0)
    return refused("[" + window_name(n) + "] (line " + std::to_string(w->line) +
                   ") has no title: give it one rather than add a window beside it");
  const std::vector<Section> sections = sections_of(panel);
  // The size is cut to the screen for the position only, so that it can't turn negative. The
  // default 418 x 366 gives window_pos=0.592,0.523, while a window 2048 wide gets position 0.000
  // and size 2.000.
  const int fw = std::min(add.w, kScreenWidth), fh = std::min(add.h, kScreenHeight);
  // The first entry is the blank line before the section and the second its header. c.content and
  // c.line below depend on that order.
  std::vector<std::string> section = {
      "",
      "[" + window_name(n) + "]",
      "size_mm=" + std::to_string(add.w) + "," + std::to_string(add.h),
      "window_pos=" + fraction_text(kScreenWidth - fw, kScreenWidth) + "," +
          fraction_text(kScreenHeight - fh, kScreenHeight),
      "window_size=" + fraction_text(add.w, kScreenWidth) + "," + fraction_text(add.h, kScreenHeight),
      "visible=1",
  };
  if (add.gauge) {
    /* its own size where that fits, else the largest box of its shape that does */
    int gw = std::min(add.w, kPanelWidth);
    while (gw > 1 && gauge_height_for_width(gw) > add.h) --gw;
    // The height is worked out again from the final gw by the function the loop tested, so the
    // written pair keeps the gauge's shape.
    section.push_back("gauge00=" + std::string(kModuleName) + "!" + std::string(kModuleName) + ", 0, 0, " +
                      std::to_string(gw) + ", " + std::to_string(gauge_height_for_width(gw)));
  }
  int after = 0;
  // Window sections may stand in any order in the file, so the lowest one down is sought rather
  // than the highest number.
  for (const Window& w : panel.windows)
    if (w.line != 0)
      if (const Section* s = section_at(sections, w.line)) after = std::max(after, s->last_key);
  // With no window section to follow, the new one goes at the end of the file.
  if (after == 0) after = static_cast<int>(panel.lines.size());
  const Insert in_title = title_insert(sections, n, *title);
  LineChange c;
  c.kind = LineChange::Kind::added;
  c.window = n;
  c.content = section[1];
  /* the header's line in the new text: after the section's blank line, and past the
     title's lines where they go in before it */
  c.line = after + 2 + (in_title.after <= after ? static_cast<int>(in_title.lines.size()) : 0);
  return finish(panel, std::move(c), with_inserts(panel, {in_title, {after, section}}));
}

Result<GaugeRef> parse_gauge_ref(std::string_view text, std::string_view option) {
  // The last '@' divides the two, so the part after it is the window alone.
  const size_t at = text.rfind('@');
  auto bad = [&] {
    return fail(std::string(option) + " takes KEY@WINDOW (gauge03@0), not '" + printable_text(text) + "'");
  };
  if (at == std::string_view::npos) return bad();
  auto n = parse_target(text.substr(at + 1));
  if (!n) return bad();
  GaugeRef r{std::string(trim(text.substr(0, at))), *n};
  // The key is checked only for being present; gauge_key_line judges whether it names a gauge.
  if (r.key.empty()) return bad();
  return r;
}

Result<GaugeMove> parse_gauge_move(std::string_view text) {
  const size_t at = text.rfind('@');
  // The comma is searched from the '@' on, so that it is the one that ends the window's number.
  const size_t comma = text.find(',', at == std::string_view::npos ? 0 : at);
  auto bad = [&] {
    return fail("--move takes KEY@WINDOW,X,Y[,W[,H]] (gauge03@0,120,40), not '" + printable_text(text) + "'");
  };
  if (at == std::string_view::npos || comma == std::string_view::npos) return bad();
  auto ref = parse_gauge_ref(text.substr(0, comma), "--move");
  // Answers with this option's own message, which shows the full text and not just the part before
  // the comma.
  if (!ref) return bad();
  std::vector<std::string_view> parts = split_commas(text.substr(comma + 1));
  if (parts.size() < 2 || parts.size() > 4) return bad();
  GaugeMove m{*ref, {}};
  // W and H stay empty when not typed. "gauge03@0,120,40" gives X 120 and Y 40 and leaves the size
  // to move_gauge.
  std::optional<int> v[4];
  for (size_t i = 0; i < parts.size(); ++i) {
    v[i] = parse_int(parts[i]);
    if (!v[i]) return bad();
  }
  // Reading the first two without a test is sound: there are at least two parts, and each one
  // parsed.
  m.box = {*v[0], *v[1], v[2], v[3]};
  return m;
}

Result<NewWindow> parse_new_window(std::string_view text) {
  std::vector<std::string_view> parts = split_commas(text);
  NewWindow add;
  const size_t n = parts.size();
  // Read from the end, because a title may hold commas itself: "Radio, left,300,200" is the title
  // "Radio, left" at 300 x 200.
  auto w = n >= 3 ? parse_int(parts[n - 2]) : std::nullopt,
       h = n >= 3 ? parse_int(parts[n - 1]) : std::nullopt;
  if (w && h) {
    // The second comma from the right, where the title ends. It exists because at least three
    // parts were found.
    const size_t cut = text.rfind(',', text.rfind(',') - 1);
    add.title = std::string(trim(text.substr(0, cut)));
    add.w = *w;
    add.h = *h;
  } else if (n >= 2 && parse_int(parts[n - 1])) {
    // A number at the end without one before it is taken for a lone width, so "Radio,300" is
    // refused rather than becoming a title.
    return fail("--add-window takes TITLE[,W,H]: a width needs its height, not '" + printable_text(text) +
                "'");
  } else {
    // No size was typed, so the whole text is the title and NewWindow's default size stays.
    add.title = std::string(trim(text));
  }
  if (add.title.empty()) return fail("--add-window takes TITLE[,W,H], and the title cannot be empty");
  // The size is only parsed here; its range is checked by add_window.
  return add;
}

}  // namespace bench::panelcfg
