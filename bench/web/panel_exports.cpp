/*
** The page's panel view in the WebAssembly build: a panel.cfg and its bitmaps as
** the page read them from the user's files, parsed, resolved and composed by the
** same code as `panel --png`, and edited by the same code as `--place`. The page
** hands in the gauge's picture; nothing here runs the gauge, so the view works
** beside whichever session draws it.
**
** Strings returned stay valid until the next call that returns one.
*/
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "bench/base/gauge_shape.h"
#include "bench/core/frame_json.h"
#include "bench/panelcfg/aircraft_cfg.h"
#include "bench/panelcfg/bitmap.h"
#include "bench/panelcfg/compose.h"
#include "bench/panelcfg/edit.h"
#include "bench/panelcfg/gauge_picture.h"
#include "bench/panelcfg/panel_cfg.h"
#include "bench/panelcfg/panel_json.h"
#include "bench/panelcfg/screen.h"
#include "bench/panelcfg/screen_view.h"
#include "bench/panelcfg/text.h"
#include "bench/panelcfg/vc_sheet.h"

namespace {

using namespace bench::panelcfg;

/* The files of one panel folder, by name without case (the page flattens folders,
   but for the gauge folders among them: "needles/needle.xml"). */
struct PanelFiles {
  std::map<std::string, std::string> bytes; /* lower-case name → contents */
  std::string cfg;                          /* the panel.cfg text as it stands (after edits) */
  std::string cfg_name;
  Panel panel;
  int shown = -1;
  std::unique_ptr<WindowView> view;
  GaugeImages pictures; /* other gauges' own, read from the gauge files given */
  std::optional<ScreenLayout> layout;
  std::unique_ptr<ScreenView> screen;
  std::map<int, std::optional<bench::Rgba8Image>> backgrounds; /* decoded for the screen, by window */
  bool alias_missing = false; /* the panel an [fltsim] alias= names is not among the files */
  std::string shared;         /* a panel shown through another's alias: why it is not edited */
};

std::unique_ptr<PanelFiles> files;
std::string returned;

const char* give(std::string text) {
  returned = std::move(text);
  return returned.c_str();
}

std::string base_name(std::string_view path) {
  size_t cut = path.find_last_of("/\\");
  return lower_case(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

const std::string* file(const std::string& name) {
  auto it = files->bytes.find(base_name(name));
  return it == files->bytes.end() ? nullptr : &it->second;
}

std::span<const uint8_t> as_bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

/* A name as the files are kept by: lower case, '/' between folders. */
std::string file_key(std::string_view name) {
  std::string key = lower_case(name);
  for (char& c : key)
    if (c == '\\') c = '/';
  return key;
}

/* A gauge folder among the files: "needles/" when some file is in it, else "". */
std::string gauge_folder(const std::string& gauge_file) {
  const std::string prefix = file_key(gauge_file) + "/";
  auto it = files->bytes.lower_bound(prefix);
  return it != files->bytes.end() && it->first.starts_with(prefix) ? prefix : "";
}

/* A gauge folder's files as an XML gauge reads them: a name inside the folder. */
GaugeFiles folder_files(const std::string& prefix) {
  return [prefix](std::string_view name) -> bench::Result<std::vector<uint8_t>> {
    const std::string key = file_key(name);
    bool climbs = key.empty() || key.front() == '/';
    for (size_t at = 0; at <= key.size() && !climbs;) {
      size_t end = std::min(key.find('/', at), key.size());
      climbs = key.compare(at, end - at, "..") == 0;
      at = end + 1;
    }
    if (climbs) return bench::fail(std::string("not a file of the gauge's folder"));
    auto it = files->bytes.find(prefix + key);
    if (it == files->bytes.end()) return bench::fail(std::string("no such file in the folder"));
    if (it->second.empty())
      return bench::fail(std::string("it is empty, or larger than the 64 MiB the page reads"));
    return std::vector<uint8_t>(it->second.begin(), it->second.end());
  };
}

/* What the page was given stands for the panel folder; there is no Gauges folder. */
void open_text() {
  PanelFiles& f = *files;
  f.panel = parse_panel(f.cfg);
  PanelLookups lookups;
  for (const std::string& name : bitmaps_wanted(f.panel)) {
    BitmapInfo info;
    if (const std::string* b = file(name)) {
      info.path = name;
      if (auto size = bitmap_size(as_bytes(*b))) {
        info.width = size->first;
        info.height = size->second;
      } else {
        info.error = size.why();
      }
    }
    lookups.bitmaps[name] = info;
  }
  /* the page sees no Gauges folder: of gauge files it can tell only those it was given */
  for (const std::string& name : gauge_files_wanted(f.panel)) {
    for (const char* form : {".gau", ".cab"})
      if (lookups.gauges.count(name) == 0 && file(name + form) != nullptr)
        lookups.gauges[name] = {name + form, {}};
    if (lookups.gauges.count(name) == 0)
      if (std::string folder = gauge_folder(name); !folder.empty()) lookups.gauges[name] = {folder, {}};
  }
  /* other gauges' pictures from the files given, read as data, never run */
  f.pictures.clear();
  for (const auto* list : {&f.panel.windows, &f.panel.vcockpits})
    for (const Window& w : *list)
      for (const GaugeLine& g : w.gauges) {
        auto found = lookups.gauges.find(g.file);
        const std::string key = picture_key(g.file, g.gauge);
        if (g.morvaltine || found == lookups.gauges.end() || lookups.pictures.count(key)) continue;
        const std::string& where = found->second.found;
        const std::string* bytes = where.ends_with("/") ? nullptr : file(where);
        if (bytes == nullptr && !where.ends_with("/")) continue;
        const bool cabinet = lower_case(where).ends_with(".cab");
        GaugePicture p =
            bytes == nullptr ? xml_gauge_picture(folder_files(where), g.gauge)
            : bytes->empty()
                ? GaugePicture{std::nullopt, "", "it is empty, or larger than the 64 MiB the page reads"}
            : cabinet ? xml_gauge_picture(cabinet_files(as_bytes(*bytes)), g.gauge)
                      : module_picture(as_bytes(*bytes), g.gauge);
        PictureInfo info{p.own(), 0, 0, p.from, p.reason};
        if (p.image) {
          info.width = p.image->width;
          info.height = p.image->height;
          f.pictures[key] = std::move(*p.image);
        }
        lookups.pictures[key] = info;
      }
  lookups.module_gauges = {std::string(kModuleName)};
  lookups.module_known = true;
  resolve(f.panel, lookups);
  if (f.alias_missing && f.panel.alias) {
    const Setting& a = *f.panel.alias;
    auto& d = f.panel.diagnostics;
    d.push_back(diagnostic(a.line, "alias-missing",
                           "[fltsim] alias=" + printable_text(a.value) +
                               ": the panel folder it names was not given to the page (drop the aircraft's "
                               "folder with that one, or the Aircraft folder that holds both), so no panel "
                               "is shown"));
    std::stable_sort(d.begin(), d.end(), [](const auto& x, const auto& y) { return x.line < y.line; });
  }
  f.layout.reset();
  f.screen.reset();
  f.backgrounds.clear();
}

std::string panel_text() { return panel_json_text(files->panel, files->cfg_name); }

std::string error_json(const std::string& why) {
  return "{\"error\":" + json_string(cp1252_to_utf8(why)) + "}";
}

}  // namespace

extern "C" {

/* A new panel: the files handed in next are its folder. */
EMSCRIPTEN_KEEPALIVE void mv_panelcfg_begin() { files = std::make_unique<PanelFiles>(); }

EMSCRIPTEN_KEEPALIVE void mv_panelcfg_add_file(const char* name, const uint8_t* data, int size) {
  if (!files || name == nullptr || size < 0) return;
  files->bytes[file_key(name)] = std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
}

/* Reads the named panel.cfg among the files: the panel's JSON, or {"error": ...}. */
EMSCRIPTEN_KEEPALIVE const char* mv_panelcfg_open(const char* cfg_name) {
  try {
    if (!files) return give(error_json("no files"));
    const std::string* text = file(cfg_name ? cfg_name : "");
    if (text == nullptr) return give(error_json("no panel.cfg among the files"));
    if (text->size() > (size_t(1) << 20)) return give(error_json("panel.cfg is larger than 1 MiB"));
    files->cfg = *text;
    files->cfg_name = cfg_name;
    files->shown = -1;
    files->alias_missing = false;
    files->view.reset();
    open_text();
    return give(panel_text());
  } catch (const std::exception& e) {
    return give(error_json(e.what()));
  }
}

/* Chooses the window or virtual-cockpit sheet drawn (a target, vc_sheet.h): "" or
   why it cannot be drawn. */
EMSCRIPTEN_KEEPALIVE const char* mv_panelcfg_show(int number) {
  try {
    if (!files) return give("no panel");
    const Window* w = find_target(files->panel, number);
    files->view.reset();
    files->shown = -1;
    if (w == nullptr) return give("no such window");
    if (w->width <= 0) return give(target_name(number) + " has no size");
    std::optional<bench::Rgba8Image> background;
    if (const std::string* b = w->background.empty() ? nullptr : file(w->background))
      if (auto image = decode_bitmap(as_bytes(*b))) background = std::move(*image);
    files->view =
        std::make_unique<WindowView>(drawn_target(*w), background ? &*background : nullptr, &files->pictures);
    files->shown = number;
    return give("");
  } catch (const std::exception& e) {
    files->view.reset();
    return give(e.what());
  }
}

EMSCRIPTEN_KEEPALIVE int mv_panelcfg_width() { return files && files->view ? files->view->width() : 0; }
EMSCRIPTEN_KEEPALIVE int mv_panelcfg_height() { return files && files->view ? files->view->height() : 0; }

/* The window drawn with `gauge` (418 x 366 RGBA) in its Morvaltine boxes. */
EMSCRIPTEN_KEEPALIVE const uint8_t* mv_panelcfg_draw(const uint8_t* gauge) {
  if (!files || !files->view || gauge == nullptr) return nullptr;
  try {
    bench::Rgba8Image picture{
        bench::kPanelWidth, bench::kPanelHeight,
        std::vector<uint8_t>(gauge, gauge + size_t(bench::kPanelWidth) * bench::kPanelHeight * 4)};
    return files->view->draw(picture).rgba.data();
  } catch (const std::exception&) {
    return nullptr;
  }
}

/* A point of the shown window on Morvaltine: "X,Y,LINE" in the gauge's pixels, or "".
   (x, y) in the window's design units (a sheet's: those of its gauge lines). */
EMSCRIPTEN_KEEPALIVE const char* mv_panelcfg_point(int x, int y) {
  if (!files || files->shown < 0) return give("");
  const Window* w = find_target(files->panel, files->shown);
  auto p = w ? gauge_point(*w, x, y) : std::nullopt;
  return give(p ? std::to_string(p->x) + "," + std::to_string(p->y) + "," + std::to_string(p->line) : "");
}

/* --place on the text as it stands: {"line", "content", "added"} or {"error"}; the
   panel is read again from the new text, and the shown window drawn anew. w or h
   of 0: not given. */
EMSCRIPTEN_KEEPALIVE const char* mv_panelcfg_place(int window, int x, int y, int w, int h) {
  try {
    if (!files) return give(error_json("no panel"));
    if (!files->shared.empty()) return give("{\"error\":" + json_string(files->shared) + "}");
    Placement p{window, x, y, std::nullopt, std::nullopt};
    if (w > 0) p.w = w;
    if (w > 0 && h > 0) p.h = h;
    Edit edit = place_morvaltine(files->panel, p);
    if (!edit.error.empty()) return give(error_json(edit.error));
    files->cfg = std::move(edit.text);
    const int shown = files->shown;
    open_text();
    if (shown >= 0) mv_panelcfg_show(shown);
    return give("{\"line\":" + std::to_string(edit.line) +
                ",\"content\":" + json_string(utf8_of(files->panel, edit.content)) +
                ",\"added\":" + (edit.added ? "true" : "false") + "}");
  } catch (const std::exception& e) {
    return give(error_json(e.what()));
  }
}

/* The panel.cfg's [fltsim] alias=: {"line", "value"}, or null. */
EMSCRIPTEN_KEEPALIVE const char* mv_panelcfg_alias() {
  if (!files || !files->panel.alias) return give("null");
  const Setting& a = *files->panel.alias;
  return give("{\"line\":" + std::to_string(a.line) +
              ",\"value\":" + json_string(utf8_of(files->panel, a.value)) + "}");
}

/* The panel its alias= names is not among the files: said at the alias's line; the
   panel's JSON. */
EMSCRIPTEN_KEEPALIVE const char* mv_panelcfg_alias_missing() {
  try {
    if (!files) return give(error_json("no panel"));
    files->alias_missing = true;
    open_text();
    return give(panel_text());
  } catch (const std::exception& e) {
    return give(error_json(e.what()));
  }
}

/* The panel is shown through another panel.cfg's alias: placing and fix-its refuse,
   saying `why` (editing it changes every aircraft that shares it). */
EMSCRIPTEN_KEEPALIVE void mv_panelcfg_shared(const char* why) {
  if (files) files->shared = why ? why : "";
}

/* The panel as JSON again (after an edit). */
EMSCRIPTEN_KEEPALIVE const char* mv_panelcfg_json() {
  return give(files ? panel_text() : error_json("no panel"));
}

/* Applies the fix-it of the diagnostic at `line` with `code` (line 0 and code "":
   every fix-it) to the text as it stands, reads it again and draws the shown
   window anew: the panel's JSON as mv_panelcfg_open gives it, or {"error"}. */
EMSCRIPTEN_KEEPALIVE const char* mv_panelcfg_fix(int line, const char* code) {
  try {
    if (!files) return give(error_json("no panel"));
    if (!files->shared.empty()) return give("{\"error\":" + json_string(files->shared) + "}");
    const std::string wanted = code ? code : "";
    const bool all = line == 0 && wanted.empty();
    /* a line of 0 or a code of "" leaves that out of the choice */
    Fixes fixes =
        apply_fixes(files->panel, wanted.empty() ? std::vector<std::string>{} : std::vector{wanted}, line);
    if (fixes.applied == 0) return give(error_json(all ? "no fix-it to apply" : "no such fix-it"));
    files->cfg = std::move(fixes.text);
    const int shown = files->shown;
    open_text();
    if (shown >= 0) mv_panelcfg_show(shown);
    return give(panel_text());
  } catch (const std::exception& e) {
    return give(error_json(e.what()));
  }
}

/* The screen of width x height with the windows that start hidden in `show`
   ("3,5") opened: {"size", "windows": [{"number", "x", "y", "w", "h", "shown",
   "hidden"}], "notes": [...]} or {"error"}. */
EMSCRIPTEN_KEEPALIVE const char* mv_panelcfg_screen(int width, int height, const char* show) {
  try {
    if (!files) return give(error_json("no panel"));
    files->screen.reset();
    files->layout.reset();
    if (width < 1 || height < 1 || width > kMaxScreenUnits || height > kMaxScreenUnits)
      return give(error_json("no such screen size"));
    std::set<int> opened;
    for (std::string_view n : split_commas(show ? show : ""))
      if (auto v = parse_int(n)) opened.insert(*v);
    files->layout = layout_screen(files->panel, width, height, opened);
    auto background = [](const Window& w) -> const bench::Rgba8Image* {
      auto [it, fresh] = files->backgrounds.try_emplace(w.number);
      if (fresh)
        if (const std::string* b = w.background.empty() ? nullptr : file(w.background))
          if (auto image = decode_bitmap(as_bytes(*b))) it->second = std::move(*image);
      return it->second ? &*it->second : nullptr;
    };
    files->screen = std::make_unique<ScreenView>(files->panel, *files->layout, background, &files->pictures);
    nlohmann::ordered_json windows = nlohmann::ordered_json::array();
    for (const ScreenWindow& at : files->layout->windows)
      windows.push_back({{"number", at.number},
                         {"x", at.x},
                         {"y", at.y},
                         {"w", at.w},
                         {"h", at.h},
                         {"shown", at.shown},
                         {"hidden", at.hidden_at_start}});
    nlohmann::ordered_json notes = nlohmann::ordered_json::array();
    for (const Diagnostic& d : files->layout->notes) notes.push_back(diagnostic_json(files->panel, d));
    return give(bench::dump({{"size", {width, height}}, {"windows", windows}, {"notes", notes}}));
  } catch (const std::exception& e) {
    files->screen.reset();
    files->layout.reset();
    return give(error_json(e.what()));
  }
}

/* The screen drawn with `gauge` (418 x 366 RGBA) live in it; null without a screen. */
EMSCRIPTEN_KEEPALIVE const uint8_t* mv_panelcfg_screen_draw(const uint8_t* gauge) {
  if (!files || !files->screen || gauge == nullptr) return nullptr;
  try {
    bench::Rgba8Image picture{
        bench::kPanelWidth, bench::kPanelHeight,
        std::vector<uint8_t>(gauge, gauge + size_t(bench::kPanelWidth) * bench::kPanelHeight * 4)};
    return files->screen->draw(picture).rgba.data();
  } catch (const std::exception&) {
    return nullptr;
  }
}

/* A point of the screen on Morvaltine, through its window's place and both
   scalings: "X,Y,LINE,WINDOW" in the gauge's pixels, or "". */
EMSCRIPTEN_KEEPALIVE const char* mv_panelcfg_screen_point(int x, int y) {
  if (!files || !files->layout) return give("");
  auto hit = screen_point(*files->layout, x, y);
  const Window* w = hit ? files->panel.window(hit->window->number) : nullptr;
  auto p = w ? gauge_point(window_on_screen(*w, *hit->window), hit->x, hit->y) : std::nullopt;
  return give(p ? std::to_string(p->x) + "," + std::to_string(p->y) + "," + std::to_string(p->line) + "," +
                      std::to_string(hit->window->number)
                : "");
}

/* An aircraft.cfg's panel folders: [{"folder", "titles"}], in the order its entries
   first name them. */
EMSCRIPTEN_KEEPALIVE const char* mv_aircraft_variants(const uint8_t* data, int size) {
  try {
    if (data == nullptr || size < 0 || size > (1 << 20)) return give("[]");
    AircraftCfg a =
        parse_aircraft_cfg(std::string_view(reinterpret_cast<const char*>(data), static_cast<size_t>(size)));
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const PanelVariant& v : a.variants) list.push_back({{"folder", v.folder}, {"titles", v.titles}});
    return give(bench::dump(list));
  } catch (const std::exception&) {
    return give("[]");
  }
}

/* The height that keeps the gauge's shape at a width. */
EMSCRIPTEN_KEEPALIVE int mv_gauge_height_for_width(int width) { return bench::gauge_height_for_width(width); }

/* The panel.cfg bytes as they stand, for the download: their address and length. */
EMSCRIPTEN_KEEPALIVE const char* mv_panelcfg_text() { return files ? files->cfg.data() : ""; }
EMSCRIPTEN_KEEPALIVE int mv_panelcfg_text_size() { return files ? static_cast<int>(files->cfg.size()) : 0; }

}  // extern "C"
