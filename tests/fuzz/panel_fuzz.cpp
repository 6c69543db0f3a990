/*
** libFuzzer target over the whole panel check as the page runs it: the input is the
** files a user dropped, split at "\n=== ": first a panel.cfg, then each file as its
** name, a line break and its bytes (aircraft.cfg, a gauge module, a cabinet, an XML
** gauge in its folder, a bitmap). What a user relies on is checked: every diagnostic
** at a line of its file, JSON text that parses and grows no faster than the input,
** the file's bytes given back from its text, and each fix-it and each edit (the first
** gauge line moved and removed, a window added) giving a file the reader reads back
** in the same encoding, with no other kind of line ending and the edit in place.
*/
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "bench/panelcfg/aircraft_cfg.h"
#include "bench/panelcfg/edit.h"
#include "bench/panelcfg/edit_ops.h"
#include "bench/panelcfg/panel_check.h"
#include "bench/panelcfg/panel_json.h"
#include "bench/panelcfg/panel_source.h"
#include "bench/panelcfg/screen.h"
#include "bench/panelcfg/text.h"

namespace {

using namespace bench::panelcfg;

constexpr std::string_view kSeparator = "\n=== ";
constexpr size_t kMaxFiles = 8;
/* JSON text past this many bytes an input byte, over a fixed allowance, grows faster
   than its input: a gauge line of a dozen bytes expands to at most kMaxExpandedLine,
   given in a few fields, and each diagnostic quotes at most kMaxQuotedBytes of it (the
   worst panels made by hand give about 100) */
constexpr size_t kOutputPerByte = 1024;
constexpr size_t kOutputAllowance = size_t(64) << 10;

[[noreturn]] void finding(const std::string& what) {
  std::fprintf(stderr, "panel_fuzz: %s\n", what.c_str());
  std::abort();
}

/* The page's files: an empty one stands for a file too large to read. */
class PageSource : public MemorySource {
 public:
  bench::Result<std::string> read(const std::string& path, size_t limit) override {
    auto bytes = MemorySource::read(path, limit);
    if (bytes && bytes->empty())
      return bench::fail(std::string("it is empty, or larger than the page reads"));
    return bytes;
  }
};

std::string file_key(std::string_view name) {
  std::string key = lower_case(name);
  for (char& c : key)
    if (c == '\\') c = '/';
  return key;
}

struct Dropped {
  std::string cfg;
  std::vector<std::pair<std::string, std::string>> files; /* name, bytes */
};

Dropped split(std::string_view input) {
  Dropped d;
  size_t cut = input.find(kSeparator);
  d.cfg = std::string(input.substr(0, cut));
  while (cut != std::string_view::npos && d.files.size() < kMaxFiles) {
    const size_t begin = cut + kSeparator.size();
    cut = input.find(kSeparator, begin);
    std::string_view part = input.substr(begin, cut == std::string_view::npos ? cut : cut - begin);
    const size_t eol = part.find('\n');
    std::string_view name = part.substr(0, eol);
    if (name.empty()) continue;
    d.files.emplace_back(file_key(name),
                         eol == std::string_view::npos ? "" : std::string(part.substr(eol + 1)));
  }
  return d;
}

/* The kinds of line ending a text has: "\r\n", "\n", "\r". */
std::set<std::string> endings(std::string_view text) {
  std::set<std::string> out;
  for (const TextLine& l : split_lines(text))
    if (l.next > l.end) out.emplace(text.substr(l.end, l.next - l.end));
  return out;
}

bool has_code(const Panel& panel, std::string_view code) {
  for (const Diagnostic& d : panel.diagnostics)
    if (d.code == code) return true;
  return false;
}

void lines_within(const Panel& panel, const std::string& what) {
  const size_t count = panel.lines.size();
  for (const Diagnostic& d : panel.diagnostics) {
    if (d.line < 0 || static_cast<size_t>(d.line) > count)
      finding(what + ": " + std::string(d.code) + " at line " + std::to_string(d.line) + " of " +
              std::to_string(count));
    for (const FixLine& f : d.fix) {
      if (f.line < 1 || static_cast<size_t>(f.line) > count)
        finding(what + ": a fix-it of " + std::string(d.code) + " at line " + std::to_string(f.line));
      if (f.text.find_first_of("\r\n") != std::string::npos)
        finding(what + ": a fix-it of " + std::string(d.code) + " holds a line break");
    }
  }
}

void json_bounded(const std::string& json, size_t input, const std::string& what) {
  if (json.size() > kOutputAllowance + kOutputPerByte * input)
    finding(what + ": " + std::to_string(json.size()) + " bytes of JSON from " + std::to_string(input));
  if (!nlohmann::json::accept(json)) finding(what + ": the JSON text does not parse");
}

/* A file an edit wrote, read back: no refusal, the same encoding, no new kind of
   line ending. */
Panel reads_back(const Panel& before, const std::string& bytes, const std::string& what) {
  if (!refused_edit(bytes.size()).empty()) finding(what + ": a file the reader refuses by its size");
  Panel after = parse_panel(bytes);
  if (after.encoding != before.encoding)
    finding(what + ": the encoding went from " + encoding_name(before.encoding) + " to " +
            encoding_name(after.encoding));
  if (has_code(after, "not-text") && !has_code(before, "not-text"))
    finding(what + ": the file is no text now");
  std::set<std::string> kinds = endings(before.text);
  if (kinds.empty()) kinds.insert("\r\n");
  for (const std::string& e : endings(after.text))
    if (!kinds.count(e)) finding(what + ": a line ending of a kind the file did not have");
  if (encode_text(after, after.text) != bytes) finding(what + ": its bytes do not come back from its text");
  lines_within(after, what + ", read back");
  return after;
}

void check_fixes(const Panel& panel) {
  std::set<std::pair<int, std::string_view>> offered;
  for (const Diagnostic& d : panel.diagnostics)
    if (!d.fix.empty()) offered.emplace(d.line, d.code);
  for (auto [line, code] : offered) {
    const std::string what = "the fix-it of " + std::string(code) + " at line " + std::to_string(line);
    Fixes f = apply_fixes(panel, {std::string(code)}, line);
    if (f.applied == 0) finding(what + " did not apply");
    Panel after = reads_back(panel, f.text, what);
    if (after.lines.size() != panel.lines.size()) finding(what + ": the file has another number of lines");
    for (const Diagnostic& d : after.diagnostics)
      if (d.line == line && d.code == code) finding(what + ": the diagnostic is still there");
  }
  if (!offered.empty()) {
    Fixes all = apply_fixes(panel, {}, 0);
    reads_back(panel, all.text, "every fix-it");
  }
}

const GaugeLine* first_gauge(const Panel& panel) {
  for (const Window& w : panel.windows)
    if (!w.gauges.empty()) return &w.gauges.front();
  return nullptr;
}

void check_edits(const Panel& panel) {
  if (const GaugeLine* g = first_gauge(panel)) {
    const GaugeBox box{g->x > 0 ? g->x - 1 : g->x + 1, g->y, std::nullopt, std::nullopt};
    LineChange moved = move_gauge(panel, g->line, box);
    if (moved.error.empty()) {
      Panel after = reads_back(panel, moved.text, "the move of line " + std::to_string(g->line));
      const GaugeLine* h = nullptr;
      for (const Window& w : after.windows)
        for (const GaugeLine& x : w.gauges)
          if (x.line == g->line) h = &x;
      if (h == nullptr || h->x != box.x || h->y != box.y)
        finding("the move of line " + std::to_string(g->line) + " does not read back at its place");
    }
    LineChange removed = remove_gauge(panel, g->line);
    if (removed.error.empty()) {
      Panel after = reads_back(panel, removed.text, "the removal of line " + std::to_string(g->line));
      if (after.lines.size() + 1 != panel.lines.size())
        finding("the removal of line " + std::to_string(g->line) + " did not take one line out");
    }
  }
  LineChange added = add_window(panel, {"Fuzz", 418, 366, true});
  if (added.error.empty()) {
    Panel after = reads_back(panel, added.text, "the window added");
    const Window* w = after.window(added.window);
    if (w == nullptr || w->line != added.line || w->title != "Fuzz" || w->gauges.size() != 1)
      finding("the window added does not read back as Window" + std::to_string(added.window) + " at line " +
              std::to_string(added.line));
  }
}

void check_aircraft(const std::string& bytes) {
  AircraftCfg a = parse_aircraft_cfg(bytes);
  const size_t count = split_lines(decode_text(bytes, detect_encoding(bytes), nullptr)).size();
  auto within = [&](int line, const char* what) {
    if (line < 0 || static_cast<size_t>(line) > count)
      finding(std::string("aircraft.cfg: ") + what + " at line " + std::to_string(line) + " of " +
              std::to_string(count));
  };
  for (const AircraftEntry& e : a.entries) {
    within(e.line, "an entry");
    within(e.panel_line, "a panel=");
  }
  for (const PanelVariant& v : a.variants) {
    within(v.line, "a variant");
    for (const std::string& t : v.titles)
      if (valid_utf8(t) != t) finding("aircraft.cfg: a title that is not UTF-8");
    if (find_variant(a, v.folder) == nullptr) finding("aircraft.cfg: a variant not found by its folder");
  }
  for (const Diagnostic& d : a.diagnostics) within(d.line, "a diagnostic");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const Dropped dropped = split(input);
  PageSource source;
  source.add("panel.cfg", dropped.cfg);
  for (const auto& [name, bytes] : dropped.files) {
    source.add(name, bytes);
    if (name == "aircraft.cfg") check_aircraft(bytes);
  }
  PanelReader reader(source);
  CheckSetup setup;
  setup.cfg = "panel.cfg";
  setup.gauges = "";
  setup.whole = false;
  setup.module_gauges = std::vector{std::string(kModuleName)};
  PanelCheck check = check_panel_text(reader, setup, dropped.cfg);
  const Panel& panel = check.panel;
  if (encode_text(panel, panel.text) != dropped.cfg)
    finding("the file's bytes do not come back from its text");
  lines_within(panel, "panel.cfg");
  json_bounded(panel_json_text(panel, "panel.cfg"), size, "the panel");
  ScreenLayout layout = layout_screen(panel, 1024, 768, {});
  json_bounded(screen_json(layout).dump(), size, "the screen");
  /* a file the reader refuses as no text is neither fixed nor edited */
  if (has_code(panel, "not-text")) return 0;
  check_fixes(panel);
  check_edits(panel);
  /* the page checks again after a fix, through the same reader */
  if (Fixes all = apply_fixes(panel, {}, 0); all.applied > 0) {
    PanelCheck again = check_panel_text(reader, setup, all.text);
    lines_within(again.panel, "panel.cfg after every fix-it");
    json_bounded(panel_json_text(again.panel, "panel.cfg"), size, "the panel after every fix-it");
  }
  return 0;
}
