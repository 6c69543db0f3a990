/*
** frame, run and info.
*/
#include "bench/cli/commands.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <ostream>
#include <sstream>

#include "bench/base/error.h"
#include "bench/core/frame_json.h"
#include "bench/core/live_session.h"
#include "bench/core/scenario.h"
#include "bench/core/scenario_runner.h"
#include "bench/core/session.h"
#include "bench/core/variables.h"
#include "bench/load/files.h"

namespace bench {

namespace {

// Parses the --set and --click texts and carries out the frame, run and info commands.
// frame_command and run_command get their session through the caller's opener and their pictures
// through the caller's callbacks, which may be empty. info_command builds its Session directly,
// because it walks the module's own header and element structures through pointers. Bad input
// leaves as a BenchError that carries its exit status, while a failed expectation in a scenario
// makes run_command return 1.
nlohmann::ordered_json click_json(const ClickResult& c) {
  return {{"x", c.x},       {"y", c.y},       {"button", c.button == MouseButton::left ? "left" : "right"},
          {"area", c.area}, {"name", c.name}, {"calls", c.calls}};
}

// An empty writer is an error only here, when a picture has been asked for, so a bench without PNG
// support still runs the other options.
void write_png(const PngWriter& png, Session& session, const std::string& path) {
  if (!png) throw BenchError("this bench cannot write PNG files; use the native bench");
  png(session, path);
}

}  // namespace

// Splits at the first '=', so a later one belongs to the value: "12=a=b" gives the identifier text
// "12" and the value text "a=b". The identifier is parsed first because parse_value needs it to
// read the value. Both halves pass through printable before a message shows them.
SetOption parse_set_option(const std::string& text) {
  size_t eq = text.find('=');
  if (eq == std::string::npos) throw BenchError("--set takes ID=VALUE, not '" + printable(text) + "'");
  auto id = parse_id(text.substr(0, eq));
  if (!id) throw BenchError("--set: '" + printable(text.substr(0, eq)) + "' is not a variable identifier");
  auto value = parse_value(*id, text.substr(eq + 1));
  if (!value) throw BenchError("--set " + printable(text) + ": " + printable(value.why()));
  return {*id, *value};
}

// Splits the text at its commas, takes the first two fields as coordinates, then accepts right and
// hold=N in either order, each at most once. "10,20,hold=3,right" gives x 10, y 20, the right
// button and hold 3; without options it is a left click with hold 1.
ClickOption parse_click_option(const std::string& text) {
  ClickOption c{0, 0, MouseButton::left, 1};
  /* every field counts, empty ones too: "1,2," is a mistake, not "1,2" */
  std::vector<std::string> parts;
  // Runs once more after the last comma: "1,2," gives "1", "2" and "", and the empty third field
  // is then refused as unexpected. Empty text gives one empty field, which fails the check for
  // two.
  for (size_t start = 0;;) {
    size_t comma = text.find(',', start);
    parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // Accepts a field only if the number uses all of it and lies in lo..hi: "12x", " 12", "+12" and
  // the empty field are refused, as is a number too large for int. `out` is written only on
  // success, so a refused field leaves the default in place.
  auto whole = [&](const std::string& s, int lo, int hi, int& out) {
    int v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || v < lo || v > hi) return false;
    out = v;
    return true;
  };
  const std::string shown = printable(text);
  if (parts.size() < 2 || !whole(parts[0], -100000, 100000, c.x) || !whole(parts[1], -100000, 100000, c.y))
    throw BenchError("--click takes X,Y[,right][,hold=N], not '" + shown + "'");
  bool right = false, hold = false;
  for (size_t i = 2; i < parts.size(); ++i) {
    // The !right and !hold tests make a repeat fall through to the "given twice" branch. A first
    // hold with a bad number, such as hold=0, falls through further and is reported as unexpected.
    // A second hold counts as a repeat whatever its number is.
    if (parts[i] == "right" && !right) {
      right = true;
      c.button = MouseButton::right;
    } else if (parts[i].rfind("hold=", 0) == 0 && !hold && whole(parts[i].substr(5), 1, 100000, c.hold)) {
      hold = true;
    } else if (parts[i] == "right" || (hold && parts[i].rfind("hold=", 0) == 0)) {
      throw BenchError("--click '" + shown + "': " + (parts[i] == "right" ? "right" : "hold") +
                       " given twice");
    } else {
      throw BenchError("--click '" + shown + "': unexpected '" + printable(parts[i]) +
                       "'; expected right or hold=N (1 to 100000)");
    }
  }
  return c;
}

// Variables are set before the first frame so that it already draws with them. The clicks then act
// on that frame, and the second frame shows what they changed; the picture and the printed
// description both come from the second.
int frame_command(const FrameOptions& options, const PngWriter& png, std::ostream& out) {
  std::unique_ptr<Session> opened = open_session(options.open, options.module, options.x87);
  Session& session = *opened;
  for (const SetOption& s : options.sets) session.variables().set(s.id, s.value);
  session.run_frame();
  std::vector<ClickResult> clicks;
  for (const ClickOption& c : options.clicks) clicks.push_back(session.click(c.x, c.y, c.button, c.hold));
  session.run_frame();
  // Comes before any output, so a picture that cannot be written leaves nothing printed for the
  // frame.
  if (!options.png.empty()) write_png(png, session, options.png);
  if (options.json) {
    nlohmann::ordered_json j = to_json(session.frame());
    // The key is present only when clicks were asked for; a reader must not expect an empty array.
    if (!clicks.empty()) {
      j["clicks"] = nlohmann::ordered_json::array();
      for (const ClickResult& c : clicks) j["clicks"].push_back(click_json(c));
    }
    out << dump(j) << "\n";
  } else {
    out << describe_frame(session.frame());
    for (const ClickResult& c : clicks)
      out << "click (" << c.x << ", " << c.y << ") "
          << (c.area ? "area " + std::to_string(c.area) + " " + c.name : "no area") << ", " << c.calls
          << " call(s)\n";
  }
  return 0;
}

// Parses the whole scenario before it opens the module, so a mistake in the file is reported
// without running any module code. The commands then run one step at a time until the runner is
// done, an error is thrown or an expectation fails; what follows a failure is not run.
int run_command(const RunOptions& options, const PngWriter& png, const GoldenChecker& golden,
                std::ostream& out, std::ostream& err) {
  std::vector<ScenarioCommand> commands =
      parse_scenario(read_input_file(options.scenario, kMaxScenarioBytes, "scenario"), options.scenario);
  const std::string where = printable(options.scenario);
  /* a file of comments is a mistake (a wrong file, a cut copy), not a passing run */
  if (auto why = scenario_without_commands(commands, options.scenario)) throw BenchError(*why, 2);

  std::unique_ptr<Session> session = open_session(options.open, options.module, options.x87);
  // LiveSession works on the session by reference, so the session is declared first and destroyed
  // last.
  LiveSession live(*session, LiveSession::Start::bare);
  ScenarioEffects effects;
  if (png) effects.write_png = [&](LiveSession& l, const std::string& path) { png(l.session(), path); };
  // The golden callback below captures this by reference, so it must outlive the runner and be
  // updated before each step.
  int line = 0; /* of the command being run, for what its golden picture says */
  if (golden)
    effects.expect_png = [&](LiveSession& l, const std::string& path) {
      try {
        return golden(l.session(), path, options.update);
      } catch (const BenchError& e) {
        // The picture check does not know which command asked for it, so the scenario's name and
        // line are put in front here; the exit status is passed on unchanged.
        throw BenchError(where + ":" + std::to_string(line) + ": " + e.what(), e.exit_status());
      }
    };
  effects.json = options.json;
  ScenarioRunner runner(live, std::move(commands), where, std::move(effects));
  while (!runner.done()) {
    // Read before step(), while position() still names the command about to run.
    line = runner.commands()[runner.position()].line;
    StepResult r = runner.step();
    // Output and notes go out before the status is looked at, so what a failing step printed is
    // not lost.
    out << r.output;
    for (const std::string& note : r.notes) err << note << "\n";
    if (r.status == StepResult::Status::error) throw BenchError(r.message, r.exit_status);
    if (r.status == StepResult::Status::failed) {
      err << where << ":" << r.line << ": expectation failed\n  expected: " << r.expected
          << "\n  actual:   " << r.actual << "\n";
      return 1;
    }
  }
  return 0;
}

// Collects nearly everything into one JSON object, then prints either that object or a text made
// from it and the same structures. It runs two frames of the module on the way, with no variables
// set by the caller.
int info_command(const std::string& module, bool json, std::ostream& out, X87Mode x87) {
  Session session(module, "Morvaltine", x87);
  ModuleFile& file = session.module();
  Host& host = session.host();
  GAUGESLINKAGE* l = file.linkage();
  nlohmann::ordered_json j;
  j["module"] = file.path();
  j["linkage"] = {{"module_id", l->module_id}, {"module_version", l->module_version}};
  j["gauges"] = nlohmann::ordered_json::array();
  // A null name becomes an empty string, since a JSON string cannot be built from a null pointer.
  // The header and the element names below do the same.
  for (GAUGEHDR* g : file.gauges()) j["gauges"].push_back(g->gauge_name ? g->gauge_name : "");
  GAUGEHDR* g = host.gauge();
  j["text_capacity"] = kTextCapacity;
  if (auto word = host.module_control_word()) j["x87_control_word"] = hex(*word);
  j["header"] = {{"name", g->gauge_name ? g->gauge_name : ""},
                 {"version", g->gauge_header_version},
                 {"size_mm", g->size_x_mm},
                 {"has_mouse_table", g->mouse_rect != nullptr},
                 {"has_service_callback", g->gauge_callback != nullptr}};
  // The first frame runs untraced; tracing is on only around the second, whose variable lookups
  // are collected below.
  host.run_frame();
  nlohmann::ordered_json elements = nlohmann::ordered_json::array();
  std::vector<uint32_t> read;
  auto note_var = [&](uint32_t id) {
    // Keeps the order of first sight and skips zero and repeats. Identifiers the module looked up
    // during the traced frame come first, then those found only in the element structures.
    if (id != 0 && std::find(read.begin(), read.end(), id) == read.end()) read.push_back(id);
  };
  host.trace_services = true;
  host.run_frame();
  host.trace_services = false;
  for (const auto& call : host.service_calls)
    if (call.service == "lookup_var") note_var(call.value);
  ELEMENT_HEADER* e = g->elements_list ? g->elements_list[0] : nullptr;
  // Follows the first entry of each next_element list until a null; the limit of 1024 ends the
  // walk even if the list leads back into itself.
  for (int index = 1; e != nullptr && index <= 1024;
       ++index, e = e->next_element ? e->next_element[0] : nullptr) {
    nlohmann::ordered_json el;
    // The list is counted from 1 and the frame's elements from 0, so both must be in the same
    // order. at() throws if the frame holds fewer elements than the list, rather than reading past
    // its end.
    const FrameElement& f = host.frame().elements.at(static_cast<size_t>(index) - 1);
    el["index"] = index;
    el["name"] = element_name(g->gauge_name ? g->gauge_name : "", host.frame().elements.size(), index);
    el["kind"] = kind_name(f.kind);
    el["x"] = e->position.x;
    el["y"] = e->position.y;
    if (e->resource_id != 0xFFFFFFFF) el["bitmap"] = hex(e->resource_id);
    std::vector<uint32_t> vars;
    // element_type decides which structure stands behind the common header, so each cast is valid
    // only inside its own branch. An element of another type keeps the common fields and gets an
    // empty variable list.
    if (e->element_type == kElementString) {
      auto* s = reinterpret_cast<ELEMENT_STRING*>(e);
      for (const MODULE_VAR& v : s->source_var)
        if (v.id != 0) vars.push_back(v.id);
      el["box"] = {s->box.w, s->box.h};
      el["capacity"] = kTextCapacity;
      el["font"] = {{"face", s->font_name ? s->font_name : ""},
                    {"weight", s->font_weight},
                    {"colour", hex(s->fg_color)}};
    } else if (e->element_type == kElementIcon) {
      auto* i = reinterpret_cast<ELEMENT_ICON*>(e);
      if (i->source_var.id != 0) vars.push_back(i->source_var.id);
      el["images"] = i->picture_count;
    } else if (e->element_type == kElementSlider) {
      auto* s = reinterpret_cast<ELEMENT_SLIDER*>(e);
      if (s->source_var_x.id != 0) vars.push_back(s->source_var_x.id);
      if (s->source_var_y.id != 0) vars.push_back(s->source_var_y.id);
      el["scale"] = {s->scale_x, s->scale_y};
    }
    // Written even when empty: the text output reads this key through a const reference, where
    // operator[] must not be given a missing key. The bitmap key can be absent, so that output
    // asks contains() first.
    el["variables"] = vars;
    for (uint32_t v : vars) note_var(v);
    elements.push_back(el);
  }
  j["elements"] = elements;
  j["mouse_areas"] = nlohmann::ordered_json::array();
  for (const MouseArea& a : host.mouse_areas())
    j["mouse_areas"].push_back({{"number", a.number},
                                {"name", a.name},
                                {"box", {a.box.x, a.box.y, a.box.w, a.box.h}},
                                {"cursor", a.cursor},
                                {"flags", hex(a.flags)}});
  j["variables"] = nlohmann::ordered_json::array();
  for (uint32_t id : read) {
    // An identifier missing from the bench's table is still listed, as "unknown" with type float64
    // and an empty unit.
    const VariableInfo* v = find_variable(id);
    j["variables"].push_back({{"id", id},
                              {"name", v ? v->name : "unknown"},
                              {"type", v && v->type == VarType::bcd32 ? "bcd32" : "float64"},
                              {"unit", v ? v->unit : ""}});
  }
  if (json) {
    out << dump(j) << "\n";
    return 0;
  }
  out << "module " << file.path() << ": linkage " << hex(l->module_id) << ", version "
      << hex(l->module_version) << "\ngauges:";
  for (const auto& name : j["gauges"]) out << " \"" << name.get<std::string>() << "\"";
  out << "\nheader: version " << g->gauge_header_version << ", default size " << g->size_x_mm
      << " mm\ntext buffers: " << kTextCapacity << " bytes for every string element, terminator included\n";
  if (auto word = host.module_control_word())
    out << "x87: the module runs under control word " << hex(*word) << " (" << x87_mode_text(x87) << ")\n";
  out << "\nelements:\n";
  for (const auto& el : elements) {
    // setw holds for one item only, but left and right stay in force, so the alignment is put back
    // to right for the numbers that follow.
    out << std::setw(3) << el["index"].get<int>() << "  " << std::left << std::setw(7)
        << el["kind"].get<std::string>() << std::setw(19) << el["name"].get<std::string>() << std::right
        << "(" << el["x"].get<int>() << ", " << el["y"].get<int>() << ")";
    if (el.contains("bitmap")) out << "  bitmap " << el["bitmap"].get<std::string>();
    if (!el["variables"].empty()) {
      out << "  reads";
      for (const auto& v : el["variables"]) out << " " << v.get<uint32_t>();
    }
    out << "\n";
  }
  out << "\nmouse areas:\n";
  for (const MouseArea& a : host.mouse_areas())
    out << std::setw(3) << a.number << "  " << std::left << std::setw(16) << a.name << std::right << "x "
        << a.box.x << ", y " << a.box.y << ", " << a.box.w << " x " << a.box.h << "  cursor " << a.cursor
        << "  flags " << hex(a.flags) << "\n";
  out << "\nvariables read:\n";
  for (const auto& v : j["variables"])
    out << std::setw(5) << v["id"].get<uint32_t>() << "  " << v["name"].get<std::string>() << " ("
        << v["type"].get<std::string>() << ", " << v["unit"].get<std::string>() << ")\n";
  return 0;
}

}  // namespace bench
