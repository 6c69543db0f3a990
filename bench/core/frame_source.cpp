/*
** The frame source protocol: encoding and reading its lines, the child's server
** and the parent's remote source.
*/
#include "bench/core/frame_source.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "bench/base/error.h"
#include "bench/core/frame_json.h"
#include "bench/core/scenario.h"

namespace bench {

namespace {

using json = nlohmann::ordered_json;

constexpr int kMaxCoordinate = 100000; /* as the scenario language takes them */

uint64_t to_bits(double v) {
  uint64_t b = 0;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

/* One character per byte: the module's texts are Windows-1252, and JSON wants UTF-8. */
std::string text_out(std::string_view bytes) {
  std::string out;
  for (char ch : bytes) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += ch;
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::optional<std::string> text_in(std::string_view utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out += utf8[i];
      continue;
    }
    if ((c & 0xE0) != 0xC0 || i + 1 == utf8.size()) return std::nullopt;
    auto n = static_cast<unsigned char>(utf8[++i]);
    unsigned cp = (c & 0x1Fu) << 6 | (n & 0x3Fu);
    if ((n & 0xC0) != 0x80 || cp < 0x80 || cp > 0xFF) return std::nullopt;
    out += static_cast<char>(cp);
  }
  return out;
}

/* Reading one JSON object of a line, each field checked, each fault named. */
class Fields {
 public:
  Fields(const json& j, std::string where) : j_(j), where_(std::move(where)) {
    if (!j_.is_object()) fail("", "is not a JSON object");
  }
  [[noreturn]] void fail(const std::string& key, const std::string& what) const {
    throw BenchError(where_ + (key.empty() ? "" : ": " + key) + " " + what);
  }
  bool has(const char* key) const { return j_.contains(key); }
  const json& at(const char* key) const {
    auto it = j_.find(key);
    if (it == j_.end()) fail(key, "is missing");
    return *it;
  }
  int64_t whole(const char* key, int64_t lo, int64_t hi) const { return whole_of(at(key), key, lo, hi); }
  int64_t whole_of(const json& v, const std::string& key, int64_t lo, int64_t hi) const {
    if (!v.is_number_integer()) fail(key, "must be a whole number");
    int64_t n = 0;
    if (v.is_number_unsigned()) {
      auto u = v.get<uint64_t>();
      if (u > static_cast<uint64_t>(hi)) fail(key, "is out of range");
      n = static_cast<int64_t>(u);
    } else {
      n = v.get<int64_t>();
    }
    if (n < lo || n > hi) fail(key, "is out of range");
    return n;
  }
  bool flag(const char* key) const {
    if (!at(key).is_boolean()) fail(key, "must be true or false");
    return at(key).get<bool>();
  }
  std::string text(const char* key) const { return text_of(at(key), key); }
  std::string text_of(const json& v, const std::string& key) const {
    if (!v.is_string()) fail(key, "must be a string");
    auto t = text_in(v.get_ref<const std::string&>());
    if (!t) fail(key, "holds a character beyond one byte");
    return *t;
  }
  double bits(const char* key) const { return bits_of(at(key), key); }
  double bits_of(const json& v, const std::string& key) const {
    if (!v.is_string()) fail(key, "must be 16 hex digits");
    auto d = parse_double_bits(v.get_ref<const std::string&>());
    if (!d) fail(key, "must be 16 hex digits");
    return *d;
  }
  const json& list(const char* key) const {
    if (!at(key).is_array()) fail(key, "must be a list");
    return at(key);
  }

 private:
  const json& j_;
  std::string where_;
};

json parse_line(std::string_view line, const std::string& where) {
  json j = json::parse(line.begin(), line.end(), nullptr, false);
  if (j.is_discarded())
    throw BenchError(where + " is not JSON: '" + printable(line.substr(0, 120)) +
                     (line.size() > 120 ? "...'" : "'"));
  return j;
}

json variable_list(const std::vector<std::pair<uint32_t, double>>& values) {
  json out = json::array();
  for (const auto& [id, v] : values) out.push_back({id, double_bits(v)});
  return out;
}

std::vector<std::pair<uint32_t, double>> read_variables(const Fields& f, const char* key) {
  std::vector<std::pair<uint32_t, double>> out;
  for (const json& pair : f.list(key)) {
    if (!pair.is_array() || pair.size() != 2) f.fail(key, "must hold [ID, BITS] pairs");
    out.emplace_back(static_cast<uint32_t>(f.whole_of(pair[0], key, 0, UINT32_MAX)), f.bits_of(pair[1], key));
  }
  return out;
}

constexpr ElementKind kKinds[] = {ElementKind::static_image, ElementKind::string, ElementKind::icon,
                                  ElementKind::slider};

json element_json(const FrameElement& e) {
  return {{"kind", kind_name(e.kind)},
          {"x", e.x},
          {"y", e.y},
          {"hidden", e.hidden},
          {"bitmap", e.bitmap},
          {"text", text_out(e.text)},
          {"colour", e.colour},
          {"weight", e.weight},
          {"font", text_out(e.font)},
          {"box_w", e.box_w},
          {"box_h", e.box_h},
          {"value", double_bits(e.value)},
          {"image", e.image},
          {"base_bitmap", e.base_bitmap},
          {"value_x", double_bits(e.value_x)},
          {"value_y", double_bits(e.value_y)},
          {"offset_x", double_bits(e.offset_x)},
          {"offset_y", double_bits(e.offset_y)}};
}

FrameElement read_element(const json& j, int index, const std::string& where) {
  Fields f(j, where + ": element " + std::to_string(index));
  FrameElement e;
  e.index = index;
  std::string kind = f.text("kind");
  bool known = false;
  for (ElementKind k : kKinds)
    if (kind == kind_name(k)) e.kind = k, known = true;
  if (!known) f.fail("kind", "is not static, string, icon or slider");
  auto i32 = [&](const char* key) { return static_cast<int>(f.whole(key, INT32_MIN, INT32_MAX)); };
  auto u32 = [&](const char* key) { return static_cast<uint32_t>(f.whole(key, 0, UINT32_MAX)); };
  e.x = i32("x");
  e.y = i32("y");
  e.hidden = f.flag("hidden");
  e.bitmap = u32("bitmap");
  e.text = f.text("text");
  e.colour = u32("colour");
  e.weight = i32("weight");
  e.font = f.text("font");
  e.box_w = i32("box_w");
  e.box_h = i32("box_h");
  e.value = f.bits("value");
  e.image = i32("image");
  e.base_bitmap = u32("base_bitmap");
  e.value_x = f.bits("value_x");
  e.value_y = f.bits("value_y");
  e.offset_x = f.bits("offset_x");
  e.offset_y = f.bits("offset_y");
  return e;
}

}  // namespace

std::string double_bits(double value) {
  char text[24];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(to_bits(value)));
  return text;
}

std::optional<double> parse_double_bits(std::string_view text) {
  if (text.size() != 16) return std::nullopt;
  uint64_t b = 0;
  for (char c : text) {
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (d < 0) return std::nullopt;
    b = b << 4 | static_cast<uint64_t>(d);
  }
  double v = 0;
  std::memcpy(&v, &b, sizeof v);
  return v;
}

namespace {
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

std::string base64(const std::vector<uint8_t>& bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t n = uint32_t(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= uint32_t(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) n |= bytes[i + 2];
    out += kBase64[n >> 18 & 63];
    out += kBase64[n >> 12 & 63];
    out += i + 1 < bytes.size() ? kBase64[n >> 6 & 63] : '=';
    out += i + 2 < bytes.size() ? kBase64[n & 63] : '=';
  }
  return out;
}

std::optional<std::vector<uint8_t>> parse_base64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::vector<uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    uint32_t n = 0;
    int pad = 0;
    for (size_t k = 0; k < 4; ++k) {
      char c = text[i + k];
      const char* at = c == '\0' ? nullptr : std::strchr(kBase64, c);
      /* padding only at the very end, at most two */
      if (c == '=' && i + 4 == text.size() && k >= 2 && (k == 3 || text[i + 3] == '=')) {
        ++pad;
        n <<= 6;
        continue;
      }
      if (at == nullptr || pad > 0) return std::nullopt;
      n = n << 6 | static_cast<uint32_t>(at - kBase64);
    }
    out.push_back(static_cast<uint8_t>(n >> 16));
    if (pad < 2) out.push_back(static_cast<uint8_t>(n >> 8));
    if (pad < 1) out.push_back(static_cast<uint8_t>(n));
  }
  return out;
}

std::string encode_request(const SourceRequest& q) {
  static constexpr const char* kOps[] = {"frame", "click", "notify", "quit"};
  json j = {{"op", kOps[static_cast<int>(q.op)]}};
  if (!q.sets.empty()) j["set"] = variable_list(q.sets);
  if (q.op == SourceRequest::Op::click) {
    j["x"] = q.x;
    j["y"] = q.y;
    j["button"] = q.button == MouseButton::left ? "left" : "right";
    j["repeats"] = q.repeats;
  } else if (q.op == SourceRequest::Op::notify) {
    j["n"] = q.notification;
  }
  return j.dump();
}

SourceRequest parse_request(std::string_view line) {
  const std::string where = "request";
  json j = parse_line(line, where);
  Fields f(j, where);
  SourceRequest q;
  std::string op = f.text("op");
  if (op == "frame") {
    q.op = SourceRequest::Op::frame;
  } else if (op == "click") {
    q.op = SourceRequest::Op::click;
    q.x = static_cast<int>(f.whole("x", -kMaxCoordinate, kMaxCoordinate));
    q.y = static_cast<int>(f.whole("y", -kMaxCoordinate, kMaxCoordinate));
    std::string button = f.text("button");
    if (button != "left" && button != "right") f.fail("button", "must be left or right");
    q.button = button == "left" ? MouseButton::left : MouseButton::right;
    q.repeats = static_cast<int>(f.whole("repeats", 1, kScenarioMaxCount));
  } else if (op == "notify") {
    q.op = SourceRequest::Op::notify;
    q.notification = static_cast<uint32_t>(f.whole("n", 0, UINT32_MAX));
  } else if (op == "quit") {
    q.op = SourceRequest::Op::quit;
  } else {
    f.fail("op", "must be frame, click, notify or quit, not '" + printable(op) + "'");
  }
  if (f.has("set")) q.sets = read_variables(f, "set");
  return q;
}

FrameSourceServer::FrameSourceServer(Session& session) : session_(session) {}

std::string FrameSourceServer::reply(bool ok, const std::string& error, int status,
                                     const ClickResult* click) {
  json r = {{"ok", ok}};
  if (!ok) {
    r["error"] = text_out(error);
    r["status"] = status;
  }
  const Frame& f = session_.frame();
  json elements = json::array();
  for (const FrameElement& e : f.elements) elements.push_back(element_json(e));
  if (std::string now = elements.dump(); now != sent_elements_) {
    sent_elements_ = std::move(now);
    r["elements"] = std::move(elements);
  }
  std::vector<std::pair<uint32_t, double>> changed;
  for (const auto& [id, v] : session_.variables().values()) {
    auto it = sent_.find(id);
    if (it == sent_.end() || to_bits(it->second) != to_bits(v)) {
      changed.emplace_back(id, v);
      sent_[id] = v;
    }
  }
  r["variables"] = variable_list(changed);
  json keys = json::array();
  for (const KeyEvent& k : f.key_events) keys.push_back({k.id, k.param});
  r["keys"] = std::move(keys);
  json sounds = json::array();
  for (const SoundCall& s : f.sound_calls)
    sounds.push_back({{"file", text_out(s.file)}, {"module", s.module}, {"flags", s.flags}});
  r["sounds"] = std::move(sounds);
  /* sent once: the parent keeps the record from here on */
  session_.trim_record(0);
  json log = json::array();
  for (const std::string& line : session_.log) log.push_back(text_out(line));
  r["log"] = std::move(log);
  session_.log.clear();
  if (click != nullptr)
    r["click"] = {{"area", click->area}, {"name", text_out(click->name)}, {"calls", click->calls}};
  return r.dump();
}

std::string FrameSourceServer::hello() {
  json h = {{"protocol", kFrameSourceProtocol}};
  h.update(json::parse(reply(true, "", 0, nullptr)));
  h["gauge"] = text_out(session_.frame().gauge);
  json areas = json::array();
  for (const MouseArea& a : session_.mouse_areas())
    areas.push_back({{"number", a.number},
                     {"name", text_out(a.name)},
                     {"x", a.box.x},
                     {"y", a.box.y},
                     {"w", a.box.w},
                     {"h", a.box.h},
                     {"cursor", a.cursor},
                     {"flags", a.flags}});
  h["areas"] = std::move(areas);
  json bitmaps = json::array();
  for (const auto& [id, dib] : session_.bitmaps()) bitmaps.push_back({{"id", id}, {"dib", base64(dib)}});
  h["bitmaps"] = std::move(bitmaps);
  return h.dump();
}

std::string failed_hello(const std::string& error, int status) {
  return json{
      {"protocol", kFrameSourceProtocol}, {"ok", false}, {"error", text_out(error)}, {"status", status}}
      .dump();
}

std::string FrameSourceServer::answer(std::string_view request_line) {
  SourceRequest q;
  try {
    q = parse_request(request_line);
  } catch (const BenchError& e) {
    return reply(false, e.what(), e.exit_status(), nullptr);
  }
  ClickResult click;
  try {
    for (const auto& [id, v] : q.sets) {
      session_.variables().set(id, v);
      sent_[id] = v;
    }
    switch (q.op) {
      case SourceRequest::Op::frame: session_.run_frame(); break;
      case SourceRequest::Op::click: click = session_.click(q.x, q.y, q.button, q.repeats); break;
      case SourceRequest::Op::notify: session_.notify(q.notification); break;
      case SourceRequest::Op::quit: quit_ = true; break;
    }
  } catch (const BenchError& e) {
    return reply(false, e.what(), e.exit_status(), nullptr);
  } catch (const std::exception& e) {
    return reply(false, e.what(), 2, nullptr);
  }
  return reply(true, "", 0, q.op == SourceRequest::Op::click ? &click : nullptr);
}

namespace {

/* A reply's news, into the parent's copies; then its failure, if it reports one. */
void take_reply(const Fields& f, Frame& frame, VariableStore& variables, std::map<uint32_t, double>& synced,
                std::vector<std::string>& log, ClickResult* click) {
  bool ok = f.flag("ok");
  if (f.has("elements")) {
    std::vector<FrameElement> elements;
    int index = 0;
    for (const json& e : f.list("elements")) elements.push_back(read_element(e, ++index, "the reply"));
    frame.elements = std::move(elements);
  }
  for (const auto& [id, v] : read_variables(f, "variables")) {
    variables.set(id, v);
    synced[id] = v;
  }
  for (const json& k : f.list("keys")) {
    if (!k.is_array() || k.size() != 2) f.fail("keys", "must hold [ID, PARAM] pairs");
    frame.key_events.push_back({static_cast<uint32_t>(f.whole_of(k[0], "keys", 0, UINT32_MAX)),
                                static_cast<uint32_t>(f.whole_of(k[1], "keys", 0, UINT32_MAX))});
  }
  for (const json& s : f.list("sounds")) {
    Fields call(s, "the reply: a sound");
    SoundCall c{call.text("file"), static_cast<uint64_t>(call.whole("module", 0, INT64_MAX)),
                static_cast<uint32_t>(call.whole("flags", 0, UINT32_MAX))};
    frame.sounds.push_back(c.file);
    frame.sound_calls.push_back(std::move(c));
  }
  for (const json& line : f.list("log")) log.push_back(f.text_of(line, "log"));
  if (!ok) throw BenchError(f.text("error"), static_cast<int>(f.whole("status", 1, 255)));
  if (click != nullptr) {
    Fields c(f.at("click"), "the reply: click");
    click->area = static_cast<int>(c.whole("area", 0, INT32_MAX));
    click->name = c.text("name");
    click->calls = static_cast<int>(c.whole("calls", 0, INT32_MAX));
  }
}

}  // namespace

RemoteSource::RemoteSource(std::string_view hello, Exchange exchange, VariableStore& variables,
                           std::vector<std::string>& log)
    : exchange_(std::move(exchange)), variables_(variables), log_(log) {
  const std::string where = "the gauge source's hello";
  json h = parse_line(hello, where);
  Fields f(h, where);
  std::string protocol = f.text("protocol");
  if (protocol != kFrameSourceProtocol)
    throw BenchError("the gauge source speaks '" + printable(protocol) + "', this bench '" +
                     kFrameSourceProtocol +
                     "': build both benches from the same sources (make native win32)");
  if (!f.flag("ok")) throw BenchError(f.text("error"), static_cast<int>(f.whole("status", 1, 255)));
  frame_.gauge = f.text("gauge");
  for (const json& a : f.list("areas")) {
    Fields area(a, where + ": an area");
    MouseArea m;
    m.number = static_cast<int>(area.whole("number", 1, INT32_MAX));
    m.name = area.text("name");
    auto i32 = [&](const char* key) { return static_cast<int32_t>(area.whole(key, INT32_MIN, INT32_MAX)); };
    m.box = {i32("x"), i32("y"), i32("w"), i32("h")};
    m.cursor = i32("cursor");
    m.flags = static_cast<uint32_t>(area.whole("flags", 0, UINT32_MAX));
    areas_.push_back(std::move(m));
  }
  for (const json& b : f.list("bitmaps")) {
    Fields bitmap(b, where + ": a bitmap");
    auto id = static_cast<uint32_t>(bitmap.whole("id", 0, UINT32_MAX));
    auto dib = parse_base64(bitmap.text("dib"));
    if (!dib) bitmap.fail("dib", "is not base64");
    bitmaps_[id] = std::move(*dib);
  }
  take_reply(f, frame_, variables_, synced_, log_, nullptr);
}

void RemoteSource::send(SourceRequest request, ClickResult* click) {
  for (const auto& [id, v] : variables_.values()) {
    auto it = synced_.find(id);
    if (it == synced_.end() || to_bits(it->second) != to_bits(v)) {
      request.sets.emplace_back(id, v);
      synced_[id] = v;
    }
  }
  std::string line = exchange_(encode_request(request));
  json r = parse_line(line, "the gauge source's reply");
  take_reply(Fields(r, "the gauge source's reply"), frame_, variables_, synced_, log_, click);
}

void RemoteSource::run_frame() { send({}, nullptr); }

ClickResult RemoteSource::click(int x, int y, MouseButton button, int repeats) {
  SourceRequest q;
  q.op = SourceRequest::Op::click;
  q.x = x;
  q.y = y;
  q.button = button;
  q.repeats = std::max(repeats, 1);
  ClickResult r;
  r.x = x;
  r.y = y;
  r.button = button;
  send(std::move(q), &r);
  return r;
}

void RemoteSource::notify(uint32_t notification) {
  SourceRequest q;
  q.op = SourceRequest::Op::notify;
  q.notification = notification;
  send(std::move(q), nullptr);
}

std::pair<size_t, size_t> RemoteSource::trim_record(size_t keep) { return bench::trim_record(frame_, keep); }

}  // namespace bench
