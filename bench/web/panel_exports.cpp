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
#include "bench/panelcfg/edit.h"
#include "bench/panelcfg/gauge_picture.h"
#include "bench/panelcfg/panel_alias.h"
#include "bench/panelcfg/panel_cfg.h"
#include "bench/panelcfg/panel_check.h"
#include "bench/panelcfg/panel_json.h"
#include "bench/panelcfg/panel_source.h"
#include "bench/panelcfg/screen.h"
#include "bench/panelcfg/text.h"
#include "bench/panelcfg/vc_sheet.h"
#include "bench/panelview/compose.h"
#include "bench/panelview/screen_view.h"

namespace {

using namespace bench::panelcfg;

/* The page's files: an empty one stands for a file too large for the page to read,
   which counts by its presence. */
class PageSource : public MemorySource {
 public:
  bench::Result<std::string> read(const std::string& path, size_t limit) override {
    auto bytes = MemorySource::read(path, limit);
    if (bytes && bytes->empty())
      return bench::fail(std::string("it is empty, or larger than the 64 MiB the page reads"));
    return bytes;
  }
};

/* A panel shown through another panel.cfg's [fltsim] alias=: the one that holds it
   (as the files' paths give it), the alias's line and value, the panel.cfg it names. */
struct Through {
  std::string file;
  int line = 0;
  std::string value;
  std::string target;
};

/* The files of one panel folder, by name without case (the page flattens folders,
   but for the gauge folders among them: "needles/needle.xml"). */
struct PanelFiles {
  PageSource source;
  std::unique_ptr<PanelReader> reader; /* for the panel opened */
  std::string cfg;                     /* the panel.cfg text as it stands (after edits) */
  std::string cfg_name;
  Panel panel;
  int shown = -1;
  std::unique_ptr<WindowView> view;
  GaugeImages pictures; /* other gauges' own, read from the gauge files given */
  std::optional<ScreenLayout> layout;
  std::unique_ptr<ScreenView> screen;
  std::map<int, std::optional<bench::Rgba8Image>> backgrounds; /* decoded for the screen, by window */
  std::optional<Diagnostic> alias_problem; /* why the panel its alias= names is not shown */
  std::optional<Through> through;          /* the panel is another's, shown through its alias */
};

std::unique_ptr<PanelFiles> files;
/* an alias followed: the panel it names is the next panel begun with it kept */
std::optional<Through> followed;
std::string returned;

const char* give(std::string text) {
  returned = std::move(text);
  return returned.c_str();
}

/* A name as the files are kept by: lower case, '/' between folders. */
std::string file_key(std::string_view name) {
  std::string key = lower_case(name);
  for (char& c : key)
    if (c == '\\') c = '/';
  return key;
}

/* What the page was given stands for the panel folder and the Gauges folder at once:
   the check of the command line over those files. */
void open_text() {
  PanelFiles& f = *files;
  CheckSetup setup;
  setup.cfg = file_key(f.cfg_name);
  setup.gauges = "";
  setup.whole = false;
  setup.module_gauges = std::vector{std::string(kModuleName)};
  PanelCheck check = check_panel_text(*f.reader, setup, f.cfg);
  /* the views hold the panel and its pictures: gone before they are */
  f.screen.reset();
  f.layout.reset();
  f.backgrounds.clear();
  f.panel = std::move(check.panel);
  f.pictures = std::move(check.pictures);
  if (f.panel.alias && (f.alias_problem || f.through)) {
    auto& d = f.panel.diagnostics;
    d.push_back(f.through ? alias_not_followed_again(*f.panel.alias) : *f.alias_problem);
    sort_by_line(d);
  }
}

/* Why an edit is refused: the panel is every aircraft's that shares it. */
std::string shared_refusal() {
  if (!files->through) return "";
  const Through& t = *files->through;
  return t.file + ":" + std::to_string(t.line) + ": [fltsim] alias=" + t.value +
         ": this aircraft shows the panel of " + t.target +
         "; placing the gauge or a fix-it would have to change that file, and with it every aircraft that "
         "shares it: drop its panel folder alone to change it";
}

std::optional<bench::Rgba8Image> background_of(const Window& w) { return read_background(*files->reader, w); }

/* The panel's JSON; shown through an alias, the alias first, as the command line
   gives it. */
std::string panel_text() {
  if (!files->through) return panel_json_text(files->panel, files->cfg_name);
  nlohmann::ordered_json j = {
      {"alias", {{"line", files->through->line}, {"target", valid_utf8(files->through->target)}}}};
  j.update(panel_json(files->panel, files->cfg_name));
  return bench::dump(j);
}

std::string error_json(const std::string& why) {
  return "{\"error\":" + json_string(cp1252_to_utf8(why)) + "}";
}

}  // namespace

extern "C" {

/* A new panel: the files handed in next are its folder. With `through`, it is the
   panel the last alias followed names, shown through that alias. */
EMSCRIPTEN_KEEPALIVE void mv_panelcfg_begin(int through) {
  files = std::make_unique<PanelFiles>();
  if (through) files->through = std::move(followed);
  followed.reset();
}

EMSCRIPTEN_KEEPALIVE void mv_panelcfg_add_file(const char* name, const uint8_t* data, int size) {
  if (!files || name == nullptr || size < 0) return;
  files->source.add(file_key(name),
                    std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(size)));
}

/* Reads the named panel.cfg among the files: the panel's JSON, or {"error": ...}. */
EMSCRIPTEN_KEEPALIVE const char* mv_panelcfg_open(const char* cfg_name) {
  try {
    if (!files) return give(error_json("no files"));
    files->reader = std::make_unique<PanelReader>(files->source);
    const Found found = files->reader->find(file_key(cfg_name ? cfg_name : ""));
    if (found.path.empty() || found.folder) return give(error_json("no panel.cfg among the files"));
    auto text = files->reader->read(found.path, kMaxPanelBytes);
    if (!text) return give(error_json("panel.cfg is larger than 1 MiB"));
    files->cfg = **text;
    files->cfg_name = cfg_name;
    files->shown = -1;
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
    std::optional<bench::Rgba8Image> background = background_of(*w);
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
    if (files->through) return give("{\"error\":" + json_string(shared_refusal()) + "}");
    Placement p{window, x, y, std::nullopt, std::nullopt};
    if (w > 0) p.w = w;
    if (w > 0 && h > 0) p.h = h;
    Edit edit = place_morvaltine(files->panel, p);
    if (edit.error.empty()) edit.error = refused_edit(edit.text.size());
    /* a refused placement with its code, as the command line gives it */
    if (!edit.error.empty())
      return give("{\"error\":" + json_string(cp1252_to_utf8(edit.error)) + ",\"code\":\"" +
                  std::string(diagnostic(0, "place-refused", "").code) + "\"}");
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

/* The [fltsim] alias= of the panel opened, followed among the files given (`paths`,
   one a line, as the user's folder holds them; `cfg` the panel's among them) as
   the command line follows it on disk: {"file", "line", "value", "target"} with the
   panel.cfg it names, whose folder the page gives as the next panel, begun with
   mv_panelcfg_begin(1); or null, and the panel says why where it names none it
   can show. */
EMSCRIPTEN_KEEPALIVE const char* mv_panelcfg_follow(const char* paths, const char* cfg) {
  try {
    followed.reset();
    if (!files || !files->panel.alias || files->through || paths == nullptr || cfg == nullptr)
      return give("null");
    MemorySource tree;
    std::string_view rest = paths;
    while (!rest.empty()) {
      const size_t end = std::min(rest.find('\n'), rest.size());
      if (end > 0) tree.add(std::string(rest.substr(0, end)), "");
      rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    PanelReader reader(tree);
    const Setting& a = *files->panel.alias;
    AliasFollowed found = follow_alias(reader, cfg, a, false);
    if (found.target.empty()) {
      files->alias_problem = std::move(found.problem);
      open_text();
      return give("null");
    }
    followed = Through{cfg, a.line, utf8_of(files->panel, a.value), found.target};
    return give("{\"file\":" + json_string(valid_utf8(followed->file)) +
                ",\"line\":" + std::to_string(a.line) + ",\"value\":" + json_string(followed->value) +
                ",\"target\":" + json_string(valid_utf8(followed->target)) + "}");
  } catch (const std::exception& e) {
    return give(error_json(e.what()));
  }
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
    if (files->through) return give("{\"error\":" + json_string(shared_refusal()) + "}");
    const std::string wanted = code ? code : "";
    const bool all = line == 0 && wanted.empty();
    /* a line of 0 or a code of "" leaves that out of the choice */
    Fixes fixes =
        apply_fixes(files->panel, wanted.empty() ? std::vector<std::string>{} : std::vector{wanted}, line);
    if (fixes.applied == 0) return give(error_json(all ? "no fix-it to apply" : "no such fix-it"));
    if (std::string refused = refused_edit(fixes.text.size()); !refused.empty())
      return give(error_json(refused));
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
      if (fresh) it->second = background_of(w);
      return it->second ? &*it->second : nullptr;
    };
    files->screen = std::make_unique<ScreenView>(files->panel, *files->layout, background, &files->pictures);
    nlohmann::ordered_json notes = nlohmann::ordered_json::array();
    for (const Diagnostic& d : files->layout->notes) notes.push_back(diagnostic_json(files->panel, d));
    nlohmann::ordered_json j = screen_json(*files->layout);
    j["notes"] = std::move(notes);
    return give(bench::dump(j));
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
