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

Json text_or_null(const Panel& panel, const std::string& s) {
  return s.empty() ? Json(nullptr) : Json(utf8_of(panel, s));
}

Json gauge_json(const Panel& panel, const GaugeLine& g, const Json* frame) {
  const auto u = [&](const std::string& s) { return utf8_of(panel, s); };
  Json j = object_for(17); /* every key a gauge can have */
  j["number"] = g.number;
  j["line"] = g.line;
  j["key"] = u(g.key);
  j["file"] = u(g.file);
  j["gauge"] = u(g.gauge);
  j["x"] = g.x;
  j["y"] = g.y;
  /* a width alone on another gauge is known; its height follows that gauge's own
     shape, which only the simulator can tell: null, as for a line with no size */
  j["w"] = g.size_known ? Json(g.box_w) : g.w ? Json(*g.w) : Json(nullptr);
  j["h"] = g.size_known ? Json(g.box_h) : Json(nullptr);
  j["size_known"] = g.size_known;
  j["box_w"] = g.box_w; /* the box drawn: the marker's size where the size is unknown */
  j["box_h"] = g.box_h;
  j["found"] = text_or_null(panel, g.found);
  if (g.found.empty()) {
    j["tried"] = Json::array();
    for (const std::string& t : g.tried) j["tried"].push_back(u(t));
  }
  j["runs"] = g.morvaltine;
  /* another gauge: its own picture read from its file, or a box and why */
  if (!g.morvaltine) {
    if (g.picture && g.picture->own)
      j["picture"] = {
          {"kind", "own"}, {"size", {g.picture->width, g.picture->height}}, {"from", u(g.picture->from)}};
    else
      j["picture"] = {{"kind", "box"},
                      {"reason", g.picture         ? u(g.picture->reason)
                                 : g.found.empty() ? "its file is not installed"
                                                   : "its file was not read"}};
  }
  if (!g.parameter.empty()) j["parameter"] = u(g.parameter);
  if (g.morvaltine && frame != nullptr) j["frame"] = *frame;
  return j;
}

Json window_json(const Panel& panel, const Window& w, bool vcockpit, const Json* frame) {
  Json j = object_for(12);
  j["number"] = w.number;
  j["title"] = utf8_of(panel, w.title);
  j["line"] = w.line;
  if (!vcockpit) {
    j["created"] = w.created;
    if (!w.created) j["why"] = w.why;
  }
  j["size"] = w.width > 0 ? Json::array({w.width, w.height}) : Json(nullptr);
  j["background"] = text_or_null(panel, w.background);
  if (w.background_color)
    j["background_color"] =
        Json::array({(*w.background_color)[0], (*w.background_color)[1], (*w.background_color)[2]});
  Json settings = Json::object();
  for (const Setting& s : w.settings) settings[s.key] = utf8_of(panel, s.value);
  j["settings"] = settings;
  j["gauges"] = Json::array();
  for (const GaugeLine& g : w.gauges) j["gauges"].push_back(gauge_json(panel, g, frame));
  return j;
}

}  // namespace

Json diagnostic_json(const Panel& panel, const Diagnostic& d) {
  Json j = {{"line", d.line},
            {"severity", severity_name(d.severity)},
            {"code", std::string(d.code)},
            {"message", utf8_of(panel, d.message)}};
  if (!d.fix.empty()) {
    j["fix"] = Json::array();
    for (const FixLine& f : d.fix) j["fix"].push_back({{"line", f.line}, {"text", utf8_of(panel, f.text)}});
  }
  return j;
}

Json panel_json(const Panel& panel, const std::string& file_name, const Json* frame) {
  Json j = object_for(16); /* room for what the callers add: clicks, edit */
  j["file"] = utf8_of(panel, file_name);
  j["encoding"] = encoding_name(panel.encoding);
  j["windows"] = Json::array();
  size_t windows = 0, gauges = 0;
  for (const Window& w : panel.windows)
    if (w.line != 0) {
      j["windows"].push_back(window_json(panel, w, false, frame));
      ++windows;
      gauges += w.gauges.size();
    }
  j["vcockpits"] = Json::array();
  for (const Window& v : panel.vcockpits) j["vcockpits"].push_back(window_json(panel, v, true, nullptr));
  const Window* first = default_window(panel);
  j["default_window"] = first ? Json(first->number) : Json(nullptr);
  j["diagnostics"] = Json::array();
  for (const Diagnostic& d : panel.diagnostics) j["diagnostics"].push_back(diagnostic_json(panel, d));
  j["summary"] = {{"windows", windows},
                  {"gauges", gauges},
                  {"errors", panel.count(Severity::error)},
                  {"warnings", panel.count(Severity::warning)},
                  {"notes", panel.count(Severity::note)}};
  return j;
}

}  // namespace bench::panelcfg
