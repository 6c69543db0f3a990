/*
** aircraft.cfg's [fltsim.N] entries and the panel folders they name.
*/
#include "bench/panelcfg/aircraft_cfg.h"

#include <charconv>

#include "bench/base/strings.h"
#include "bench/panelcfg/text.h"

namespace bench::panelcfg {

std::string panel_folder_of(std::string_view panel_value) {
  std::string_view v = trim(panel_value);
  // One pair of quotes is dropped and the inside trimmed again, so `" IFR "` gives panel.IFR and
  // `""` gives panel. The length test keeps a lone quote from counting as a pair.
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = trim(v.substr(1, v.size() - 2));
  return v.empty() ? "panel" : "panel." + std::string(v);
}

// One pass over the lines collects the entries; a second groups them by folder, once each panel=
// is known.
AircraftCfg parse_aircraft_cfg(std::string_view bytes) {
  AircraftCfg a;
  a.encoding = detect_encoding(bytes);
  std::string tail;
  const std::string text = decode_text(bytes, a.encoding, &tail);
  const std::string_view view = text;
  // Null outside an [fltsim.N] section, so keys there are ignored. It points into a.entries and is
  // set anew after each push_back, which may move the elements.
  AircraftEntry* entry = nullptr;
  int number = 0;
  for (const TextLine& l : split_lines(view)) {
    ++number;
    std::string_view t = trim(view.substr(l.begin, l.end - l.begin));
    if (t.empty() || t.starts_with("//") || t.starts_with(";")) continue;
    if (t.front() == '[') {
      // Even a malformed or foreign header ends the current entry, or its keys would overwrite
      // that entry's.
      entry = nullptr;
      size_t close = t.find(']');
      if (close == std::string_view::npos) continue;
      std::string name = lower_case(trim(t.substr(1, close - 1)));
      if (!name.starts_with("fltsim.")) continue;
      int n = 0;
      auto digits = std::string_view(name).substr(7);
      auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
      // The whole suffix must be a number that fits an int: fltsim.1 passes, fltsim.1a does not.
      if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty()) continue;
      a.entries.push_back({n, number, "", ""});
      entry = &a.entries.back();
      continue;
    }
    size_t eq = t.find('=');
    if (!entry || eq == std::string_view::npos) continue;
    const std::string key = lower_case(trim(t.substr(0, eq)));
    std::string_view value = trim(strip_comment(t.substr(eq + 1)));
    if (key == "title") entry->title = std::string(value);
    if (key == "panel") entry->panel = std::string(value);
  }
  auto utf8 = [&](const std::string& s) {
    return a.encoding == Encoding::code_page ? cp1252_to_utf8(s) : valid_utf8(s);
  };
  for (const AircraftEntry& e : a.entries) {
    const std::string folder = panel_folder_of(e.panel);
    PanelVariant* v = nullptr;
    // Compared without case; the variant keeps the spelling and line of the first entry.
    for (PanelVariant& known : a.variants)
      if (equal_nocase(known.folder, folder)) v = &known;
    if (!v) {
      a.variants.push_back({folder, {}, e.line});
      v = &a.variants.back();
    }
    v->titles.push_back(utf8(e.title));
  }
  return a;
}

// The first variant that matches in file order wins, so a title of an earlier variant is taken
// before the folder of a later one.
const PanelVariant* find_variant(const AircraftCfg& aircraft, std::string_view name) {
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
