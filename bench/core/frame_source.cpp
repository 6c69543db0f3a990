/*
** The frame source protocol's wire: encoding and reading its lines.
*/
#include "bench/core/frame_source.h"

#include <cstdio>
#include <cstring>

#include "bench/core/frame_json.h"
#include "bench/core/scenario.h"

namespace bench {

namespace wire {

// Converts between the protocol's JSON lines and the structs both processes work with. Encoders
// start from a struct and end in one dumped line; readers go through parse_line, wrap the object
// in Fields, and pull out one checked member at a time. Whatever fails a check ends in a
// BenchError that names the place and key, so callers get either a complete value or an exception.
// Texts pass through text_out and text_in, and exact floats through double_bits and
// parse_double_bits. Two whole lines are fixed constants, and the idle request is matched here
// before any JSON is built or parsed.
std::string text_out(std::string_view bytes) {
  std::string out;
  for (char ch : bytes) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += ch;
    } else {
      // The top two bits go in the lead byte and the low six in the second: 0xE9 becomes 0xC3
      // 0xA9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Undoes text_out, giving nullopt at the first sequence that text_out could not have written.
std::optional<std::string> text_in(std::string_view utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out += utf8[i];
      continue;
    }
    // Accepts only a two-byte lead, and one that still has a byte after it, so the read of the
    // next byte stays inside the view.
    if ((c & 0xE0) != 0xC0 || i + 1 == utf8.size()) return std::nullopt;
    auto n = static_cast<unsigned char>(utf8[++i]);
    unsigned cp = (c & 0x1Fu) << 6 | (n & 0x3Fu);
    // C3 A9 gives 0xE9 and passes. C1 BF gives 0x7F, an overlong form, and C4 80 gives 0x100,
    // beyond one byte; both are refused.
    if ((n & 0xC0) != 0x80 || cp < 0x80 || cp > 0xFF) return std::nullopt;
    out += static_cast<char>(cp);
  }
  return out;
}

// Keeps a reference to the JSON, not a copy, so the object must outlive this reader.
Fields::Fields(const json& j, std::string where) : j_(j), where_(std::move(where)) {
  if (!j_.is_object()) fail("", "is not a JSON object");
}

// With where_ "request" and key "x" the message reads "request: x is missing"; an empty key leaves
// out the colon part. The other readers rely on this not returning, since they go on to use the
// value they have just checked.
void Fields::fail(const std::string& key, const std::string& what) const {
  throw BenchError(where_ + (key.empty() ? "" : ": " + key) + " " + what);
}

const json& Fields::at(const char* key) const {
  auto it = j_.find(key);
  if (it == j_.end()) fail(key, "is missing");
  return *it;
}

// Both bounds are inclusive. A number written with a fraction, such as 1.0, is a float to the JSON
// library and is refused. hi must not be negative, because it is compared as unsigned below.
int64_t Fields::whole_of(const json& v, const std::string& key, int64_t lo, int64_t hi) const {
  if (!v.is_number_integer()) fail(key, "must be a whole number");
  int64_t n = 0;
  if (v.is_number_unsigned()) {
    auto u = v.get<uint64_t>();
    // Checked before the conversion: a value above INT64_MAX would otherwise turn negative and be
    // judged by the wrong bound.
    if (u > static_cast<uint64_t>(hi)) fail(key, "is out of range");
    n = static_cast<int64_t>(u);
  } else {
    n = v.get<int64_t>();
  }
  if (n < lo || n > hi) fail(key, "is out of range");
  return n;
}

bool Fields::flag(const char* key) const {
  if (!at(key).is_boolean()) fail(key, "must be true or false");
  return at(key).get<bool>();
}

// Undoes text_out, so the string returned holds the original bytes, not UTF-8.
std::string Fields::text_of(const json& v, const std::string& key) const {
  if (!v.is_string()) fail(key, "must be a string");
  auto t = text_in(v.get_ref<const std::string&>());
  if (!t) fail(key, "holds a character beyond one byte");
  return *t;
}

double Fields::bits_of(const json& v, const std::string& key) const {
  if (!v.is_string()) fail(key, "must be 16 hex digits");
  auto d = parse_double_bits(v.get_ref<const std::string&>());
  if (!d) fail(key, "must be 16 hex digits");
  return *d;
}

// The reference points into the JSON that the reader refers to and lives only as long as that
// does.
const json& Fields::list(const char* key) const {
  if (!at(key).is_array()) fail(key, "must be a list");
  return at(key);
}

json parse_line(std::string_view line, const std::string& where) {
  // Parses with exceptions off, so bad input comes back as a discarded value and is reported as a
  // BenchError like other faults.
  json j = json::parse(line.begin(), line.end(), nullptr, false);
  if (j.is_discarded())
    throw BenchError(where + " is not JSON: '" + printable(line.substr(0, 120)) +
                     (line.size() > 120 ? "...'" : "'"));
  return j;
}

// Id 7 with value 1.0 becomes [7,"3ff0000000000000"]; the order of the pairs is kept.
json variable_list(const std::vector<std::pair<uint32_t, double>>& values) {
  json out = json::array();
  for (const auto& [id, v] : values) out.push_back({id, double_bits(v)});
  return out;
}

// Keeps line order and repeated ids, so a caller that applies the pairs in turn meets the last one
// last.
std::vector<std::pair<uint32_t, double>> read_variables(const Fields& f, const char* key) {
  std::vector<std::pair<uint32_t, double>> out;
  for (const json& pair : f.list(key)) {
    if (!pair.is_array() || pair.size() != 2) f.fail(key, "must hold [ID, BITS] pairs");
    out.emplace_back(static_cast<uint32_t>(f.whole_of(pair[0], key, 0, UINT32_MAX)), f.bits_of(pair[1], key));
  }
  return out;
}

namespace {
// The kinds read_element will accept; one left out here could be written but not read back.
constexpr ElementKind kKinds[] = {ElementKind::static_image, ElementKind::string, ElementKind::icon,
                                  ElementKind::slider};

}  // namespace

// The index is not written, because the position in the list gives it. A new field has to go into
// read_element and same_element as well: without the latter, a change in that field alone would
// not cause the list to be sent again.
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
  // The range is checked in 64 bits before the cast, so narrowing cannot change the number.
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

// Comparing bits makes a nan equal to the same nan, which == would not, and tells 0.0 from -0.0.
// The index is left out, as it is in the JSON.
bool same_element(const FrameElement& a, const FrameElement& b) {
  return a.kind == b.kind && a.x == b.x && a.y == b.y && a.hidden == b.hidden && a.bitmap == b.bitmap &&
         a.text == b.text && a.colour == b.colour && a.weight == b.weight && a.font == b.font &&
         a.box_w == b.box_w && a.box_h == b.box_h && to_bits(a.value) == to_bits(b.value) &&
         a.image == b.image && a.base_bitmap == b.base_bitmap && to_bits(a.value_x) == to_bits(b.value_x) &&
         to_bits(a.value_y) == to_bits(b.value_y) && to_bits(a.offset_x) == to_bits(b.offset_x) &&
         to_bits(a.offset_y) == to_bits(b.offset_y);
}

}  // namespace wire

using namespace wire;

namespace {

constexpr int kMaxCoordinate = 100000; /* as the scenario language takes them */

}  // namespace

std::string double_bits(double value) {
  char text[24];
  // Zero padding keeps the length at 16, which parse_double_bits insists on. The digits and the
  // terminator fit in the 24 bytes.
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(to_bits(value)));
  return text;
}

std::optional<double> parse_double_bits(std::string_view text) {
  if (text.size() != 16) return std::nullopt;
  uint64_t b = 0;
  for (char c : text) {
    // Only lowercase digits count, the form double_bits writes.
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

// Packs three bytes into 24 bits and emits four 6-bit digits. The bytes 4D 61 give n = 0x4D6100,
// digits 19, 22 and 4, and one '=': "TWE=".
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
      // strchr also finds the terminator of its string, so a zero byte is ruled out first; it
      // would otherwise pass as digit 64.
      const char* at = c == '\0' ? nullptr : std::strchr(kBase64, c);
      /* padding only at the very end, at most two */
      if (c == '=' && i + 4 == text.size() && k >= 2 && (k == 3 || text[i + 3] == '=')) {
        ++pad;
        // Padding still shifts, so the real digits end up at the same places as in a full group.
        n <<= 6;
        continue;
      }
      // A '=' anywhere else is not in the alphabet and is refused here too.
      if (at == nullptr || pad > 0) return std::nullopt;
      n = n << 6 | static_cast<uint32_t>(at - kBase64);
    }
    out.push_back(static_cast<uint8_t>(n >> 16));
    // Each '=' drops one byte: "TWE=" has one and yields two bytes.
    if (pad < 2) out.push_back(static_cast<uint8_t>(n >> 8));
    if (pad < 1) out.push_back(static_cast<uint8_t>(n));
  }
  return out;
}

std::string encode_request(const SourceRequest& q) {
  if (q.op == SourceRequest::Op::frame && q.sets.empty()) return std::string(kIdleFrameRequest);
  // Indexed by the enum's value, so the order must be that of SourceRequest::Op.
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
  // A default SourceRequest is a frame with no sets, which is what this line means.
  if (line == kIdleFrameRequest) return {};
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
  // Read for every op, quit included; a request without it leaves the sets empty.
  if (f.has("set")) q.sets = read_variables(f, "set");
  return q;
}

std::string failed_hello(const std::string& error, int status) {
  // The error goes through text_out because dump throws on a string that is not valid UTF-8.
  return json{
      {"protocol", kFrameSourceProtocol}, {"ok", false}, {"error", text_out(error)}, {"status", status}}
      .dump();
}

}  // namespace bench
