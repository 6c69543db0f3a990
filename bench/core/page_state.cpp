/*
** The page's state of a session: taking it, comparing two, and the JSON of all of
** it or of what changed.
*/
#include "bench/core/page_state.h"

#include <cstring>

#include "bench/core/frame_json.h"
#include "bench/core/variables.h"

namespace bench {

namespace {

using json = nlohmann::ordered_json;

/* nan is not equal to itself, and -0.0 is to 0.0; a page is shown both */
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

/* What the renderer draws from: a callback's result that moves nothing is no new picture. */
bool same_element(const FrameElement& a, const FrameElement& b) {
  // Offsets go through same_bits, so an offset that stays nan from frame to frame is not taken for
  // a new picture each time.
  return a.index == b.index && a.kind == b.kind && a.x == b.x && a.y == b.y && a.hidden == b.hidden &&
         a.bitmap == b.bitmap && a.text == b.text && a.colour == b.colour && a.weight == b.weight &&
         a.font == b.font && a.box_w == b.box_w && a.box_h == b.box_h && same_bits(a.offset_x, b.offset_x) &&
         same_bits(a.offset_y, b.offset_y);
}

// Returns 0 for a missing or empty log. LiveSession numbers its entries from 1, so 0 comes before
// every entry and makes log_json send them all.
uint64_t last_seq(const PageState& s) { return s.log && !s.log->empty() ? s.log->back().seq : 0; }

uint64_t last_result(const PageState& s) {
  return s.scenario && !s.scenario->results.empty() ? s.scenario->results.back().seq : 0;
}

json value_json(const VariableValue& v, bool full) { return variable_json(v.id, v.value, v.raw, full); }

// Takes the entries with a number strictly above `after`: with 5 to 9 in the log and `after` 7, it
// gives 8 and 9.
json log_json(const PageState& s, uint64_t after) {
  json l = json::array();
  // A state without a log still gives an array, so the page can loop over it unchecked.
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

// `error` and `running` are written only when there is something to say; a missing `running` means
// the module runs.
json module_json(const PageState& s) {
  if (!s.module) return {{"file", ""}, {"loads", 0}};
  json j = {{"file", s.module->file}, {"loads", s.module->loads}};
  if (!s.module->error.empty()) j["error"] = s.module->error;
  if (!s.module->running) j["running"] = false;
  return j;
}

// One shared view, or two nulls, match at once without comparing strings. Two separate views match
// by content, so a fresh but equal one is not news.
bool same_module(const ModuleView* a, const ModuleView* b) { return a == b || (a && b && *a == *b); }

// `after` filters only the results; the state and the counts are always whole, since the page
// replaces them rather than adding them up.
json scenario_json(const PageState& s, uint64_t after) {
  if (!s.scenario) return {{"id", 0}, {"state", "none"}, {"results", json::array()}};
  const ScenarioView& v = *s.scenario;
  json j = {{"id", v.id},         {"state", v.state},         {"commands", v.commands},  {"run", v.run},
            {"failed", v.failed}, {"next_line", v.next_line}, {"results", json::array()}};
  for (const ScenarioResult& r : v.results) {
    if (r.seq <= after) continue;
    json x = {{"seq", r.seq}, {"line", r.line}, {"status", r.status}};
    if (r.status == "failed") x.update(json{{"expected", r.expected}, {"actual", r.actual}});
    if (r.status == "error") x["message"] = r.message;
    j["results"].push_back(x);
  }
  return j;
}

// Types other than bcd32 get raw 0 on both sides of a comparison, so for them same_value turns on
// the value alone.
VariableValue value_of(const VariableInfo& v, const VariableStore& store) {
  return {v.id, store.get(v.id), v.type == VarType::bcd32 ? store.get_bcd(v.id) : 0u};
}

bool same_value(const VariableValue& a, const VariableValue& b) {
  return a.id == b.id && same_bits(a.value, b.value) && a.raw == b.raw;
}

const char* display_word(bool lit) { return lit ? "on" : "off"; }

/* what every event starts with */
json head_json(const PageState& s) {
  // `frame` is the picture's number and `frames` the count of frames run: a still gauge keeps the
  // first while the second climbs.
  return {{"session", s.session}, {"frame", s.picture}, {"frames", s.frames},
          {"paused", s.paused},   {"held", s.held},     {"overlay", s.overlay}};
}

}  // namespace

// Looks for the power cover by name and lets the first icon that matches decide. A hidden cover
// counts as lit whatever its image, and so does a gauge with no known names or no cover among
// them.
bool display_lit(const Frame& frame) {
  const GaugeNames* names = gauge_names(frame.gauge);
  if (names == nullptr || names->cover == nullptr) return true;
  for (const FrameElement& e : frame.elements)
    if (e.kind == ElementKind::icon &&
        std::string_view(element_name(frame.gauge, frame.elements.size(), e.index)) == names->cover)
      return e.hidden || e.image != names->cover_dark;
  return true;
}

// Copies the elements and values out of the session, so the state stays as it was while the
// session runs on. The reference is not const because LiveSession::session() is not.
PageState observe(LiveSession& live) {
  PageState s;
  s.frames = live.frames_run();
  s.held = live.held();
  s.overlay = live.overlay();
  const Frame& f = live.frame();
  s.gauge = f.gauge;
  s.elements = f.elements;
  /* before the first frame nothing is drawn, and nothing is lit */
  s.display = !f.elements.empty() && display_lit(f);
  const VariableStore& store = live.session().variables();
  // Keep the catalogue's order here: same_values and page_changed pair the entries by position.
  for (const VariableInfo& v : variable_catalogue()) s.variables.push_back(value_of(v, store));
  const Journal& j = live.journal();
  s.journal = {j.bytes(), j.limit_bytes(), j.full(), j.lost_frames(), j.lost_changes()};
  return s;
}

bool same_values(const std::vector<VariableValue>& variables, const VariableStore& store) {
  auto catalogue = variable_catalogue();
  // A state that holds no variables yet differs here, and the check keeps the index below within
  // both lists.
  if (variables.size() != catalogue.size()) return false;
  for (size_t i = 0; i < variables.size(); ++i)
    if (!same_value(variables[i], value_of(catalogue[i], store))) return false;
  return true;
}

bool same_picture(const std::vector<FrameElement>& a, const std::vector<FrameElement>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!same_element(a[i], b[i])) return false;
  return true;
}

// The scenario is compared by address, which works only while each change makes a new view: one
// altered in place would go unnoticed. Both views must still be alive, or a reused address could
// pass for the same one.
bool PageHead::operator==(const PageHead& o) const {
  return session == o.session && error == o.error && paused == o.paused && held == o.held &&
         overlay == o.overlay && display == o.display && journal == o.journal && log_seq == o.log_seq &&
         scenario == o.scenario && same_module(module, o.module);
}

PageHead page_head(const PageState& s) {
  // Designated initializers must follow the order in which PageHead declares its fields.
  return {.session = s.session,
          .error = s.error,
          .paused = s.paused,
          .held = s.held,
          .overlay = s.overlay,
          .display = s.display,
          .journal = s.journal,
          .log_seq = last_seq(s),
          .scenario = s.scenario.get(),
          .module = s.module.get()};
}

// Compares the picture's number, not the elements, so the caller must have given a changed display
// list a new number before asking.
bool page_changed(const PageState& before, const PageState& now) {
  if (before.picture != now.picture || !(page_head(before) == page_head(now))) return true;
  // While running, going from frame 100 to 101 with nothing else different returns false; the same
  // step while paused returns true.
  if (now.paused && before.frames != now.frames) return true;
  if (before.variables.size() != now.variables.size()) return true;
  for (size_t i = 0; i < now.variables.size(); ++i)
    if (!same_value(before.variables[i], now.variables[i])) return true;
  /* texts are in the elements; a change there is a new picture */
  return false;
}

// Passes 0 as the last number seen, so every kept log entry and result is included. The mouse
// areas and the repeat schedule are sent here only; delta_json leaves them out.
std::string full_json(const PageState& s) {
  json j = head_json(s);
  j["full"] = true;
  j["display"] = display_word(s.display);
  j["repeat"] = repeat_json();
  j["journal"] = journal_json(s.journal);
  j["module"] = module_json(s);
  // `vars` refers into `j`, and ordered_json keeps its keys in a vector: adding another key may
  // move them, so fill the array before the next key is set. The same goes for `texts`.
  auto& vars = j["variables"] = json::array();
  for (const VariableValue& v : s.variables) vars.push_back(value_json(v, true));
  auto& texts = j["texts"] = json::array();
  for (const FrameElement& e : s.elements)
    if (e.kind == ElementKind::string)
      texts.push_back(text_json(named_if_elements_fit(s.gauge, s.elements.size()), e, true));
  j["areas"] = s.areas ? areas_json(*s.areas) : json::array();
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
    // Pairs by position, but checks the id too, so an entry that is new or has another variable in
    // its place is sent.
    bool same = i < before.variables.size() && before.variables[i].id == v.id &&
                same_bits(before.variables[i].value, v.value) && before.variables[i].raw == v.raw;
    if (!same) vars.push_back(value_json(v, false));
  }
  j["log"] = log_json(now, last_seq(before));
  if (before.display != now.display) j["display"] = display_word(now.display);
  // Built apart from `j` so that the key can be left out when no text changed, unlike `variables`
  // and `log`, which are sent even when empty.
  json texts = json::array();
  for (size_t i = 0; i < now.elements.size(); ++i) {
    const FrameElement& e = now.elements[i];
    if (e.kind != ElementKind::string) continue;
    // Compares just what the short form of text_json carries; a string that only changes colour is
    // a new picture but no new text.
    bool same = i < before.elements.size() && before.elements[i].kind == e.kind &&
                before.elements[i].text == e.text && before.elements[i].hidden == e.hidden;
    if (!same) texts.push_back(text_json(named_if_elements_fit(now.gauge, now.elements.size()), e, false));
  }
  if (!texts.empty()) j["texts"] = std::move(texts);
  if (!(before.journal == now.journal)) j["journal"] = journal_json(now.journal);
  if (!same_module(before.module.get(), now.module.get())) j["module"] = module_json(now);
  if (before.scenario != now.scenario) {
    /* a new load starts its results afresh */
    bool same_load = before.scenario && now.scenario && before.scenario->id == now.scenario->id;
    // Within one load only the results after the last one sent go out; under another id the count
    // restarts at 0 and all the kept results go out.
    j["scenario"] = scenario_json(now, same_load ? last_result(before) : 0);
  }
  // Sent even when it is now empty, which is how the page learns that an earlier error is over;
  // full_json leaves an empty one out.
  if (before.error != now.error) j["error"] = now.error;
  return dump(j);
}

// `repeats` answers for the left button only.
nlohmann::ordered_json areas_json(const std::vector<MouseArea>& areas) {
  auto out = json::array();
  for (const MouseArea& a : areas)
    out.push_back({{"number", a.number},
                   {"name", a.name},
                   {"x", a.box.x},
                   {"y", a.box.y},
                   {"w", a.box.w},
                   {"h", a.box.h},
                   {"cursor", a.cursor},
                   {"flags", a.flags},
                   {"repeats", repeats(a, MouseButton::left)}});
  return out;
}

// An id outside the catalogue still gives its id and value, without the descriptive fields.
nlohmann::ordered_json variable_json(uint32_t id, double value, uint32_t raw, bool full) {
  const VariableInfo* info = find_variable(id);
  json e = {{"id", id}};
  if (full && info != nullptr)
    e.update(json{{"name", info->name},
                  {"type", info->type == VarType::bcd32 ? "bcd32" : "float64"},
                  {"unit", info->unit},
                  {"group", info->group}});
  e["value"] = number(value);
  // The text and raw digits of a frequency do not depend on `full`, so a change event carries them
  // as well.
  if (info != nullptr && info->type == VarType::bcd32) {
    e["text"] = bcd_to_mhz_text(raw);
    e["raw"] = hex(raw);
  }
  return e;
}

nlohmann::ordered_json text_json(std::string_view gauge, const FrameElement& e, bool full) {
  json t = {{"name", element_name(gauge, e.index)}};
  if (full) t.update(json{{"x", e.x}, {"y", e.y}, {"w", e.box_w}, {"h", e.box_h}});
  t["text"] = e.text;
  t["hidden"] = e.hidden;
  return t;
}

nlohmann::ordered_json repeat_json() {
  return {{"fps", kFramesPerSecond},
          {"delay_frames", kRepeatDelayFrames},
          {"period_frames", kRepeatPeriodFrames}};
}

nlohmann::ordered_json log_entry_json(const LiveSession::LogEntry& e) {
  json x = {{"seq", e.seq}, {"kind", e.kind}, {"text", e.text}};
  // The key is set only for a real pointer, since a JSON string cannot be made from a null one.
  if (e.sound) x["sound"] = e.sound;
  return x;
}

}  // namespace bench
