/*
** frame, run and info.
*/
#include "bench/cli/commands.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <ostream>
#include <sstream>

#include "bench/core/error.h"
#include "bench/core/frame_json.h"
#include "bench/core/scenario.h"
#include "bench/core/session.h"
#include "bench/core/variables.h"

namespace bench {

namespace {

std::string format_number(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

nlohmann::ordered_json click_json(const ClickResult& c) {
  return {{"x", c.x},       {"y", c.y},       {"button", c.button == MouseButton::left ? "left" : "right"},
          {"area", c.area}, {"name", c.name}, {"calls", c.calls}};
}

void write_png(const PngWriter& png, Session& session, const std::string& path) {
  if (!png) throw BenchError("this bench cannot write PNG files; use the native bench");
  png(session, path);
}

}  // namespace

SetOption parse_set_option(const std::string& text) {
  size_t eq = text.find('=');
  if (eq == std::string::npos) throw BenchError("--set takes ID=VALUE, not '" + text + "'");
  auto id = parse_id(text.substr(0, eq));
  if (!id) throw BenchError("--set: '" + text.substr(0, eq) + "' is not a variable identifier");
  std::string why;
  auto value = parse_value(*id, text.substr(eq + 1), &why);
  if (!value) throw BenchError("--set " + text + ": " + why);
  return {*id, *value};
}

ClickOption parse_click_option(const std::string& text) {
  ClickOption c{0, 0, MouseButton::left, 1};
  std::vector<std::string> parts;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, ',');) parts.push_back(part);
  auto whole = [&](const std::string& s, int lo, int hi, int& out) {
    try {
      size_t used = 0;
      int v = std::stoi(s, &used);
      if (used != s.size() || v < lo || v > hi) return false;
      out = v;
      return true;
    } catch (...) {
      return false;
    }
  };
  if (parts.size() < 2 || !whole(parts[0], -100000, 100000, c.x) || !whole(parts[1], -100000, 100000, c.y))
    throw BenchError("--click takes X,Y[,right][,hold=N], not '" + text + "'");
  for (size_t i = 2; i < parts.size(); ++i) {
    if (parts[i] == "right")
      c.button = MouseButton::right;
    else if (parts[i].rfind("hold=", 0) == 0 && whole(parts[i].substr(5), 1, 100000, c.hold))
      continue;
    else
      throw BenchError("--click: unexpected '" + parts[i] + "'; expected right or hold=N (1 to 100000)");
  }
  return c;
}

std::string describe_frame(const Frame& frame) {
  std::ostringstream s;
  s << "gauge " << frame.gauge << "\n";
  for (const FrameElement& e : frame.elements) {
    s << std::setw(3) << e.index << "  " << std::left << std::setw(7) << kind_name(e.kind) << std::setw(19)
      << element_name(frame.gauge, e.index) << std::right << "(" << e.x << ", " << e.y << ")";
    switch (e.kind) {
      case ElementKind::static_image: s << "  bitmap " << hex(e.bitmap); break;
      case ElementKind::string: s << "  \"" << e.text << "\""; break;
      case ElementKind::icon: s << "  image " << e.image << " (bitmap " << hex(e.bitmap) << ")"; break;
      case ElementKind::slider:
        s << "  value " << format_number(e.value_x) << ", offset " << format_number(e.offset_x);
        break;
    }
    if (e.hidden) s << "  hidden";
    s << "\n";
  }
  s << "key events:";
  for (const KeyEvent& k : frame.key_events) s << " " << hex(k.id);
  s << "\nsounds:";
  for (const std::string& f : frame.sounds) s << " " << f;
  s << "\n";
  return s.str();
}

int frame_command(const FrameOptions& options, const PngWriter& png, std::ostream& out) {
  Session session(options.module, "Morvaltine", options.x87);
  for (const SetOption& s : options.sets) session.variables().set(s.id, s.value);
  Host& host = session.host();
  host.run_frame();
  std::vector<ClickResult> clicks;
  for (const ClickOption& c : options.clicks) clicks.push_back(host.click(c.x, c.y, c.button, c.hold));
  host.run_frame();
  if (!options.png.empty()) write_png(png, session, options.png);
  if (options.json) {
    nlohmann::ordered_json j = to_json(host.frame());
    if (!clicks.empty()) {
      j["clicks"] = nlohmann::ordered_json::array();
      for (const ClickResult& c : clicks) j["clicks"].push_back(click_json(c));
    }
    out << dump(j) << "\n";
  } else {
    out << describe_frame(host.frame());
    for (const ClickResult& c : clicks)
      out << "click (" << c.x << ", " << c.y << ") "
          << (c.area ? "area " + std::to_string(c.area) + " " + c.name : "no area") << ", " << c.calls
          << " call(s)\n";
  }
  return 0;
}

int run_command(const std::string& module, const std::string& scenario, bool json, const PngWriter& png,
                std::ostream& out, std::ostream& err, int x87) {
  std::ifstream in(scenario, std::ios::binary);
  if (!in) throw BenchError("cannot read scenario " + scenario);
  std::stringstream source;
  source << in.rdbuf();
  std::vector<ScenarioCommand> commands = parse_scenario(source.str(), scenario);

  Session session(module, "Morvaltine", x87);
  Host& host = session.host();
  bool have_frame = false;
  auto failed = [&](const ScenarioCommand& c, const std::string& expected, const std::string& actual) {
    err << scenario << ":" << c.line << ": expectation failed\n  expected: " << expected
        << "\n  actual:   " << actual << "\n";
    return 1;
  };
  auto element = [&](const ScenarioCommand& c) -> const FrameElement* {
    if (!have_frame) return nullptr;
    const auto& elements = host.frame().elements;
    if (c.index < 1 || c.index > static_cast<int>(elements.size())) return nullptr;
    return &elements[static_cast<size_t>(c.index) - 1];
  };
  auto no_element = [&](const ScenarioCommand& c) {
    return failed(c, "element " + std::to_string(c.index),
                  have_frame ? "the frame has " + std::to_string(host.frame().elements.size()) + " elements"
                             : "no frame has been run yet");
  };
  size_t logged = 0;
  for (const ScenarioCommand& c : commands) {
    switch (c.op) {
      case ScenarioCommand::Op::set: session.variables().set(c.id, c.value); break;
      case ScenarioCommand::Op::frame:
        for (int i = 0; i < c.count; ++i) host.run_frame();
        have_frame = true;
        break;
      case ScenarioCommand::Op::notify: host.notify(c.id); break;
      case ScenarioCommand::Op::click: {
        ClickResult r = host.click(c.x, c.y, c.button, c.count);
        err << "click (" << c.x << ", " << c.y << ")" << (c.button == MouseButton::right ? " right" : "")
            << ": " << (r.area ? "area " + std::to_string(r.area) + " " + r.name : "no area") << ", "
            << r.calls << " call(s)\n";
        break;
      }
      case ScenarioCommand::Op::expect_text: {
        const FrameElement* e = element(c);
        if (!e) return no_element(c);
        if (e->kind != ElementKind::string) return failed(c, "a string element", kind_name(e->kind));
        if (e->text != c.text) return failed(c, "\"" + c.text + "\"", "\"" + e->text + "\"");
        break;
      }
      case ScenarioCommand::Op::expect_image: {
        const FrameElement* e = element(c);
        if (!e) return no_element(c);
        if (e->kind != ElementKind::icon) return failed(c, "an icon element", kind_name(e->kind));
        if (e->image != c.image)
          return failed(c, "image " + std::to_string(c.image), "image " + std::to_string(e->image));
        break;
      }
      case ScenarioCommand::Op::expect_hidden: {
        const FrameElement* e = element(c);
        if (!e) return no_element(c);
        if (e->hidden != c.hidden)
          return failed(c, c.hidden ? "hidden" : "shown", e->hidden ? "hidden" : "shown");
        break;
      }
      case ScenarioCommand::Op::expect_keys: {
        std::string expected, actual;
        for (uint32_t k : c.keys) expected += (expected.empty() ? "" : " ") + hex(k);
        for (const KeyEvent& k : host.frame().key_events) actual += (actual.empty() ? "" : " ") + hex(k.id);
        if (expected != actual) return failed(c, "keys [" + expected + "]", "keys [" + actual + "]");
        break;
      }
      case ScenarioCommand::Op::expect_sound: {
        const auto& sounds = host.frame().sounds;
        if (std::find(sounds.begin(), sounds.end(), c.text) == sounds.end()) {
          std::string actual;
          for (const std::string& f : sounds) actual += (actual.empty() ? "\"" : ", \"") + f + "\"";
          return failed(c, "sound \"" + c.text + "\"", actual.empty() ? "no sound" : actual);
        }
        break;
      }
      case ScenarioCommand::Op::expect_sound_call: {
        const auto& calls = host.frame().sound_calls;
        auto match = [&](const SoundCall& s) { return s.file == c.text && s.flags == c.id; };
        if (std::none_of(calls.begin(), calls.end(), match)) {
          std::string actual;
          for (const SoundCall& s : calls)
            actual += (actual.empty() ? "" : ", ") + ("\"" + s.file + "\" " + hex(s.flags));
          return failed(c, "sound call \"" + c.text + "\" " + hex(c.id),
                        actual.empty() ? "no sound" : actual);
        }
        break;
      }
      case ScenarioCommand::Op::png:
        if (!have_frame) throw BenchError(scenario + ":" + std::to_string(c.line) + ": png before any frame");
        write_png(png, session, c.text);
        break;
      case ScenarioCommand::Op::dump:
        if (json)
          out << dump(to_json(host.frame())) << "\n";
        else
          out << describe_frame(host.frame());
        break;
    }
    for (; logged < session.log.size(); ++logged) err << session.log[logged] << "\n";
  }
  return 0;
}

int info_command(const std::string& module, bool json, std::ostream& out, int x87) {
  Session session(module, "Morvaltine", x87);
  ModuleFile& file = session.module();
  Host& host = session.host();
  GAUGESLINKAGE* l = file.linkage();
  nlohmann::ordered_json j;
  j["module"] = file.path();
  j["linkage"] = {{"module_id", l->module_id}, {"module_version", l->module_version}};
  j["gauges"] = nlohmann::ordered_json::array();
  for (GAUGEHDR* g : file.gauges()) j["gauges"].push_back(g->gauge_name ? g->gauge_name : "");
  GAUGEHDR* g = host.gauge();
  j["text_capacity"] = kTextCapacity;
  j["header"] = {{"name", g->gauge_name ? g->gauge_name : ""},
                 {"version", g->gauge_header_version},
                 {"size_mm", g->size_x_mm},
                 {"has_mouse_table", g->mouse_rect != nullptr},
                 {"has_service_callback", g->gauge_callback != nullptr}};
  host.run_frame();
  nlohmann::ordered_json elements = nlohmann::ordered_json::array();
  std::vector<uint32_t> read;
  auto note_var = [&](uint32_t id) {
    if (id != 0 && std::find(read.begin(), read.end(), id) == read.end()) read.push_back(id);
  };
  host.trace_services = true;
  host.run_frame();
  host.trace_services = false;
  for (const auto& call : host.service_calls)
    if (call.service == "lookup_var") note_var(call.value);
  ELEMENT_HEADER* e = g->elements_list ? g->elements_list[0] : nullptr;
  for (int index = 1; e != nullptr && index <= 1024;
       ++index, e = e->next_element ? e->next_element[0] : nullptr) {
    nlohmann::ordered_json el;
    const FrameElement& f = host.frame().elements.at(static_cast<size_t>(index) - 1);
    el["index"] = index;
    el["name"] = element_name(g->gauge_name ? g->gauge_name : "", index);
    el["kind"] = kind_name(f.kind);
    el["x"] = e->position.x;
    el["y"] = e->position.y;
    if (e->resource_id != 0xFFFFFFFF) el["bitmap"] = hex(e->resource_id);
    std::vector<uint32_t> vars;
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
      << " mm\ntext buffers: " << kTextCapacity << " bytes for every string element, terminator included\n"
      << "\nelements:\n";
  for (const auto& el : elements) {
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
