/*
** aircraft.cfg's [fltsim.N] entries and the panel folders they name.
*/
#include "bench/panelcfg/aircraft_cfg.h"

#include <charconv>

#include "bench/base/strings.h"
#include "bench/panelcfg/text.h"

namespace bench::panelcfg {

std::string_view cfg_value(std::string_view raw) {
  std::string_view v = trim(raw);
  if (v.starts_with('"')) {
    /* "text" ; comment: the text between the quotes, whatever follows */
    const size_t close = v.find('"', 1);
    // Without a closing quote the value is the rest of the line, so a comment there stays in it.
    return trim(close == std::string_view::npos ? v.substr(1) : v.substr(1, close - 1));
  }
  // With no semicolon, find gives npos and substr keeps the whole value.
  const size_t semicolon = v.find(';');
  return trim(strip_comment(v.substr(0, semicolon)));
}

// The value may be raw or already cleaned: parse_aircraft_cfg passes it cleaned, find_variant a
// name to try.
std::string panel_folder_of(std::string_view panel_value) {
  std::string_view v = cfg_value(panel_value);
  return v.empty() ? "panel" : "panel." + std::string(v);
}

Diagnostic variant_no_panel(const PanelVariant& variant) {
  std::string titles;
  for (const std::string& t : variant.titles) titles += cat({titles.empty() ? "" : ", ", "\"", t, "\""});
  return diagnostic(variant.line, "variant-no-panel",
                    cat({variant.folder, "/panel.cfg is not in the aircraft's folder, so ",
                         titles.empty() ? "this entry" : titles, " shows no panel"}));
}

AircraftCfg parse_aircraft_cfg(std::string_view bytes) {
  AircraftCfg a;
  a.encoding = detect_encoding(bytes);
  std::string tail;
  const std::string text = decode_text(bytes, a.encoding, &tail);
  const std::string_view view = text;
  if (view.find('\0') != std::string_view::npos) {
    a.diagnostics.push_back(
        diagnostic(0, "aircraft-unreadable",
                   "aircraft.cfg holds NUL bytes: it is no text file, and no variant is read"));
    // The entries and variants stay empty here, so find_variant returns null for such a file.
    return a;
  }
  AircraftEntry* entry = nullptr;
  int number = 0;
  for (const TextLine& l : split_lines(view)) {
    ++number;
    std::string_view t = trim(view.substr(l.begin, l.end - l.begin));
    if (t.empty() || t.starts_with("//") || t.starts_with(";")) continue;
    if (t.front() == '[') {
      // Every section header ends the current entry, even one that is skipped below, so the keys
      // of another section never land in the last [fltsim.N].
      entry = nullptr;
      size_t close = t.find(']');
      if (close == std::string_view::npos) continue;
      std::string name = lower_case(trim(t.substr(1, close - 1)));
      if (!name.starts_with("fltsim.")) continue;
      int n = 0;
      auto digits = std::string_view(name).substr(7);
      auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
      // The digits must fill the rest of the name: "fltsim.12" gives 12, while "fltsim.",
      // "fltsim.1a" and a number too large for int are passed over.
      if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty()) continue;
      a.entries.push_back({n, number, 0, "", ""});
      // The pointer is taken anew after each push_back, which may move the entries.
      entry = &a.entries.back();
      continue;
    }
    size_t eq = t.find('=');
    if (!entry || eq == std::string_view::npos) continue;
    const std::string key = lower_case(trim(t.substr(0, eq)));
    const std::string_view value = cfg_value(t.substr(eq + 1));
    if (key == "title") entry->title = std::string(value);
    if (key == "panel") {
      entry->panel = std::string(value);
      // Set even when the value is empty, so a diagnostic can point at a blank panel= line.
      entry->panel_line = number;
    }
  }
  auto utf8 = [&](const std::string& s) {
    return a.encoding == Encoding::code_page ? cp1252_to_utf8(s) : valid_utf8(s);
  };
  // Variants are built only once all lines are read, as title= and panel= may come in either
  // order. Entries with panel=IFR and panel=ifr share one variant, whose folder keeps the first
  // spelling, "panel.IFR", and which gets both titles.
  for (const AircraftEntry& e : a.entries) {
    const std::string folder = panel_folder_of(e.panel);
    PanelVariant* v = nullptr;
    for (PanelVariant& known : a.variants)
      if (equal_nocase(known.folder, folder)) v = &known;
    if (!v) {
      a.variants.push_back({folder, {}, e.panel_line ? e.panel_line : e.line});
      v = &a.variants.back();
    }
    v->titles.push_back(utf8(e.title));
  }
  return a;
}

// The result points into aircraft.variants, so it lasts only as long as that vector is unchanged.
const PanelVariant* find_variant(const AircraftCfg& aircraft, std::string_view asked) {
  /* a title as the file writes it, "quoted", or as shown */
  const std::string_view name = cfg_value(asked);
  // Each variant's folder and titles are tried before the next variant, so an earlier title wins
  // over a later folder.
  for (const PanelVariant& v : aircraft.variants) {
    if (equal_nocase(v.folder, name) || equal_nocase(v.folder, panel_folder_of(name)) ||
        (equal_nocase(name, "panel") && v.folder == "panel"))
      return &v;
    for (const std::string& t : v.titles)
      if (equal_nocase(t, name)) return &v;
  }
  return nullptr;
}

}  // namespace bench::panelcfg
