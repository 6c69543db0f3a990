/*
** The page's state of the served session: taking it, comparing two, and the JSON
** of all of it or of what changed.
*/
#include "bench/serve/page_state.h"

#include <bit>
#include <nlohmann/json.hpp>

#include "bench/core/frame_json.h"
#include "bench/core/live_session.h"
#include "bench/core/variables.h"

namespace bench::serve {

namespace {

using json = nlohmann::ordered_json;

/* nan is not equal to itself, and -0.0 is to 0.0; a page is shown both */
bool same_bits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

/* What the renderer draws from: a callback's result that moves nothing is no new picture. */
bool same_element(const FrameElement& a, const FrameElement& b) {
  // The offsets go by their bits: with ==, a nan offset would make each comparison report a new
  // picture.
  return a.index == b.index && a.kind == b.kind && a.x == b.x && a.y == b.y && a.hidden == b.hidden &&
         a.bitmap == b.bitmap && a.text == b.text && a.colour == b.colour && a.weight == b.weight &&
         a.font == b.font && a.box_w == b.box_w && a.box_h == b.box_h && same_bits(a.offset_x, b.offset_x) &&
         same_bits(a.offset_y, b.offset_y);
}

// 0 stands for no entries. Used as the `after` of log_json, it lets through each entry numbered 1
// or higher.
uint64_t last_seq(const PageState& s) { return s.log && !s.log->empty() ? s.log->back().seq : 0; }

uint64_t last_result(const PageState& s) {
  return s.scenario && !s.scenario->results.empty() ? s.scenario->results.back().seq : 0;
}

json variable_json(const VariableValue& v, bool full) {
  return bench::variable_json(v.id, v.value, v.raw, full);
}

// Takes the entries numbered above `after`: with 5, 6 and 7 in the log and `after` 5, it gives 6
// and 7.
json log_json(const PageState& s, uint64_t after) {
  json l = json::array();
  if (!s.log) return l;
  for (const LiveSession::LogEntry& e : *s.log) {
    if (e.seq > after) l.push_back(log_entry_json(e));
  }
  return l;
}

json journal_json(const JournalView& j) {
  return {{"bytes", j.bytes},
          {"limit_bytes", j.limit_bytes},
          {"full", j.full},
          {"lost_frames", j.lost_frames},
          {"lost_changes", j.lost_changes}};
}

// `after` cuts only the results. The counts and the state are sent whole each time, so a page can
// replace them without adding up.
json scenario_json(const PageState& s, uint64_t after) {
  if (!s.scenario) return {{"id", 0}, {"state", "none"}, {"results", json::array()}};
  const ScenarioView& v = *s.scenario;
  json j = {{"id", v.id},         {"state", v.state},         {"commands", v.commands},  {"run", v.run},
            {"failed", v.failed}, {"next_line", v.next_line}, {"results", json::array()}};
  for (const ScenarioResult& r : v.results) {
    if (r.seq <= after) continue;
    json x = {{"seq", r.seq}, {"line", r.line}, {"status", r.status}};
    // Only a failed expectation carries expected and actual, and only an error carries a message;
    // an "ok" result has just its number, line and status.
    if (r.status == "failed") x.update(json{{"expected", r.expected}, {"actual", r.actual}});
    if (r.status == "error") x["message"] = r.message;
    j["results"].push_back(x);
  }
  return j;
}

/* what every event starts with */
json head_json(const PageState& s) {
  return {{"session", s.session}, {"frame", s.picture}, {"frames", s.frames},
          {"paused", s.paused},   {"held", s.held},     {"overlay", s.overlay}};
}

}  // namespace

PageState observe(LiveSession& live) {
  PageState s;
  s.frames = live.frames_run();
  s.held = live.held();
  s.overlay = live.overlay();
  const Frame& f = live.frame();
  s.gauge = f.gauge;
  // A copy, so the state keeps this frame's elements while the session runs on.
  s.elements = f.elements;
  const VariableStore& store = live.session().variables();
  // Walking the catalogue gives each state the same variable order, which the comparisons by
  // position below rely on. Only bcd32 variables have their digits read; the others keep raw at 0.
  for (const VariableInfo& v : variable_catalogue())
    s.variables.push_back({v.id, store.get(v.id), v.type == VarType::bcd32 ? store.get_bcd(v.id) : 0u});
  const Journal& j = live.journal();
  s.journal = {j.bytes(), j.limit_bytes(), j.full(), j.lost_frames(), j.lost_changes()};
  return s;
}

bool same_picture(const std::vector<FrameElement>& a, const std::vector<FrameElement>& b) {
  // Order counts as well as content: the lists are compared place by place, so two elements that
  // swap places make a new picture.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!same_element(a[i], b[i])) return false;
  return true;
}

bool page_changed(const PageState& before, const PageState& now) {
  // The log is judged by its last number and the scenario by its pointer. A new ScenarioView
  // object therefore counts as a change even when its contents are equal, and one altered in place
  // would go unseen.
  if (before.session != now.session || before.picture != now.picture || before.paused != now.paused ||
      before.held != now.held || before.overlay != now.overlay || before.error != now.error ||
      !(before.journal == now.journal) || last_seq(before) != last_seq(now) ||
      before.scenario != now.scenario)
    return true;
  // While running, the frame count moves with each frame and would make every state news.
  if (now.paused && before.frames != now.frames) return true;
  // The loop below indexes both lists by the size of `now`, so the sizes must agree first.
  if (before.variables.size() != now.variables.size()) return true;
  for (size_t i = 0; i < now.variables.size(); ++i)
    if (!same_bits(before.variables[i].value, now.variables[i].value) ||
        before.variables[i].raw != now.variables[i].raw)
      return true;
  /* texts are in the elements; a change there is a new picture */
  return false;
}

std::string full_json(const PageState& s) {
  json j = head_json(s);
  j["full"] = true;
  j["repeat"] = repeat_json();
  j["journal"] = journal_json(s.journal);
  // ordered_json keeps its members in a vector, so adding another key can move this array. `vars`
  // must be filled before the next new key is set on `j`, and the same goes for `texts`.
  auto& vars = j["variables"] = json::array();
  for (const VariableValue& v : s.variables) vars.push_back(variable_json(v, true));
  auto& texts = j["texts"] = json::array();
  for (const FrameElement& e : s.elements)
    if (e.kind == ElementKind::string) texts.push_back(text_json(s.gauge, e, true));
  j["areas"] = s.areas ? areas_json(*s.areas) : json::array();
  // 0 as the last number seen asks for the log and the results from their start, as a new page has
  // none.
  j["log"] = log_json(s, 0);
  j["scenario"] = scenario_json(s, 0);
  if (!s.error.empty()) j["error"] = s.error;
  return dump(j);
}

std::string delta_json(const PageState& before, const PageState& now) {
  json j = head_json(now);
  auto& vars = j["variables"] = json::array();
  for (size_t i = 0; i < now.variables.size(); ++i) {
    const VariableValue& v = now.variables[i];
    // An index past the end of `before` counts as changed, so a variable without a counterpart is
    // sent. A value going from 0.0 to -0.0 is sent too.
    bool same = i < before.variables.size() && before.variables[i].id == v.id &&
                same_bits(before.variables[i].value, v.value) && before.variables[i].raw == v.raw;
    if (!same) vars.push_back(variable_json(v, false));
  }
  j["log"] = log_json(now, last_seq(before));
  json texts = json::array();
  for (size_t i = 0; i < now.elements.size(); ++i) {
    const FrameElement& e = now.elements[i];
    if (e.kind != ElementKind::string) continue;
    // Only the text and its visibility count here. A string that merely moved or changed colour is
    // left to same_picture, which compares those fields.
    bool same = i < before.elements.size() && before.elements[i].kind == e.kind &&
                before.elements[i].text == e.text && before.elements[i].hidden == e.hidden;
    if (!same) texts.push_back(text_json(now.gauge, e, false));
  }
  if (!texts.empty()) j["texts"] = std::move(texts);
  if (!(before.journal == now.journal)) j["journal"] = journal_json(now.journal);
  if (before.scenario != now.scenario) {
    /* a new load starts its results afresh */
    bool same_load = before.scenario && now.scenario && before.scenario->id == now.scenario->id;
    // Within one load, if the page has results up to 41 and there are now 43, only 42 and 43 go
    // out. After a new load, 0 sends all that are kept.
    j["scenario"] = scenario_json(now, same_load ? last_result(before) : 0);
  }
  // An error that has gone is sent as an empty string, so the page can clear it; full_json leaves
  // the key out instead.
  if (before.error != now.error) j["error"] = now.error;
  return dump(j);
}

}  // namespace bench::serve
