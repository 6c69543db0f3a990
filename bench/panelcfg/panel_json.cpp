/*
** The panel JSON: windows, gauges, diagnostics and the summary.
*/
#include "bench/panelcfg/panel_json.h"

namespace bench::panelcfg {

namespace {

using Json = nlohmann::ordered_json;

/* An object with room for `keys`: its members are a vector whose pairs hold a const
   key, so growing it copies every member's whole tree rather than moving it. */
Json object_for(size_t keys) {
  Json j = Json::object();
  j.get_ref<Json::object_t&>().reserve(keys);
  return j;
}

/* One member set, out of line: the page's core is smaller for each call site. */
[[gnu::noinline]] void put(Json& j, const char* key, Json value) { j[key] = std::move(value); }

Json text_or_null(const Panel& panel, const std::string& s) {
  return s.empty() ? Json(nullptr) : Json(utf8_of(panel, s));
}

Json gauge_json(const Panel& panel, const GaugeLine& g, const Json* frame) {
  const auto u = [&](const std::string& s) { return utf8_of(panel, s); };
  Json j = object_for(18); /* every key a gauge can have */
  put(j, "number", g.number);
  put(j, "line", g.line);
  put(j, "key", u(g.key));
  put(j, "file", u(g.file));
  put(j, "gauge", u(g.gauge));
  put(j, "x", g.x);
  put(j, "y", g.y);
  /* a width alone on another gauge is known; its height follows that gauge's own
     shape, which only the simulator can tell: null, as for a line with no size */
  put(j, "w", g.size_known ? Json(g.box_w) : g.w ? Json(*g.w) : Json(nullptr));
  put(j, "h", g.size_known ? Json(g.box_h) : Json(nullptr));
  put(j, "size_known", g.size_known);
  put(j, "box_w", g.box_w); /* the box drawn: the marker's size where the size is unknown */
  put(j, "box_h", g.box_h);
  put(j, "found", text_or_null(panel, g.found));
  if (g.found.empty()) {
    Json tried = Json::array();
    for (const std::string& t : g.tried) tried.push_back(u(t));
    put(j, "tried", std::move(tried));
  }
  put(j, "runs", g.morvaltine);
  /* another gauge: its own picture read from its file, or a box and why */
  if (!g.morvaltine) {
    if (g.picture && g.picture->own)
      put(j, "picture",
          {{"kind", "own"}, {"size", {g.picture->width, g.picture->height}}, {"from", u(g.picture->from)}});
    else
      put(j, "picture",
          {{"kind", "box"},
           {"reason", g.picture         ? u(g.picture->reason)
                      : g.found.empty() ? "its file is not installed"
                                        : "its file was not read"}});
  }
  if (!g.parameter.empty()) put(j, "parameter", u(g.parameter));
  if (g.morvaltine && frame != nullptr) put(j, "frame", *frame);
  return j;
}

Json window_json(const Panel& panel, const Window& w, bool vcockpit, const Json* frame) {
  Json j = object_for(12);
  put(j, "number", w.number);
  put(j, "title", utf8_of(panel, w.title));
  put(j, "line", w.line);
  if (!vcockpit) {
    put(j, "created", w.created);
    if (!w.created) put(j, "why", w.why);
  }
  put(j, "size", w.width > 0 ? Json::array({w.width, w.height}) : Json(nullptr));
  put(j, "background", text_or_null(panel, w.background));
  if (w.background_color)
    put(j, "background_color",
        Json::array({(*w.background_color)[0], (*w.background_color)[1], (*w.background_color)[2]}));
  Json settings = Json::object();
  for (const Setting& s : w.settings) settings[s.key] = utf8_of(panel, s.value);
  put(j, "settings", std::move(settings));
  Json gauges = Json::array();
  for (const GaugeLine& g : w.gauges) gauges.push_back(gauge_json(panel, g, frame));
  put(j, "gauges", std::move(gauges));
  return j;
}

}  // namespace

Json diagnostic_json(const Panel& panel, const Diagnostic& d) {
  Json j = object_for(5);
  put(j, "line", d.line);
  put(j, "severity", severity_name(d.severity));
  put(j, "code", std::string(d.code));
  put(j, "message", utf8_of(panel, d.message));
  if (!d.fix.empty()) {
    Json fix = Json::array();
    for (const FixLine& f : d.fix) {
      Json line = object_for(2);
      put(line, "line", f.line);
      put(line, "text", utf8_of(panel, f.text));
      fix.push_back(std::move(line));
    }
    put(j, "fix", std::move(fix));
  }
  return j;
}

Json panel_json(const Panel& panel, const std::string& file_name, const Json* frame) {
  Json j = object_for(16); /* room for what the callers add: clicks, edit */
  put(j, "file", utf8_of(panel, file_name));
  put(j, "encoding", encoding_name(panel.encoding));
  Json windows = Json::array(), vcockpits = Json::array(), diagnostics = Json::array();
  size_t gauges = 0;
  for (const Window& w : panel.windows)
    if (w.line != 0) {
      windows.push_back(window_json(panel, w, false, frame));
      gauges += w.gauges.size();
    }
  const size_t listed = windows.size();
  put(j, "windows", std::move(windows));
  for (const Window& v : panel.vcockpits) vcockpits.push_back(window_json(panel, v, true, nullptr));
  put(j, "vcockpits", std::move(vcockpits));
  const Window* first = default_window(panel);
  put(j, "default_window", first ? Json(first->number) : Json(nullptr));
  for (const Diagnostic& d : panel.diagnostics) diagnostics.push_back(diagnostic_json(panel, d));
  put(j, "diagnostics", std::move(diagnostics));
  Json summary = object_for(5);
  put(summary, "windows", listed);
  put(summary, "gauges", gauges);
  put(summary, "errors", panel.count(Severity::error));
  put(summary, "warnings", panel.count(Severity::warning));
  put(summary, "notes", panel.count(Severity::note));
  put(j, "summary", std::move(summary));
  return j;
}

}  // namespace bench::panelcfg
