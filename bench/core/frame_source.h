/*
** A gauge in another process, as a frame source: the line protocol between a
** session here and a session there (the preview's native module in a child bench,
** the shipped .gau in the Windows bench under Wine), and its wire codecs. The
** child's side is frame_source_server.h, the parent's remote_source.h.
**
** Every message is one line of JSON. The child starts with its hello: `protocol`,
** `ok`, and either `error` and `status`, or `gauge`, `areas`, `bitmaps` (id and
** base64 of the DIB bytes, sent once) and the reply fields below. A request is
** {"op": "frame" | "click" | "notify" | "quit", "set": [[ID, BITS]...]} with `x`,
** `y`, `button`, `repeats` for a click and `n` for a notification; the sets are
** applied before the op. A reply: `ok` (false: `error` and `status` too), then
** what changed since the last reply: `elements` (the whole display list, only when
** it changed), `variables` ([[ID, BITS]...]), `keys` ([[ID, PARAM]...]), `sounds`
** ([{file, module, flags}...]), `log` (the radio model's lines) and, for a click,
** `click` {area, name, calls}. Numbers that must arrive exactly (variables, the
** callbacks' results) travel as BITS, the 16 hex digits of the 64-bit float, so
** nan, -0.0 and every last bit survive; texts as one character per byte.
*/
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/base/error.h"
#include "bench/core/frame.h"
#include "bench/core/mouse.h"

namespace bench {

/* The two lines of an idle frame, written and recognised as they stand: the
   request of a frame with nothing set, and the reply with nothing changed. Each is
   what the general encoding gives for it, so a side that builds them field by field
   (an older child, a test) is understood alike; a side that knows them skips the
   JSON both ways, the preview's frames being almost all of this kind. */
inline constexpr std::string_view kIdleFrameRequest = R"({"op":"frame"})";
inline constexpr std::string_view kUnchangedReply =
    R"({"ok":true,"variables":[],"keys":[],"sounds":[],"log":[]})";

/* The protocol's name and version, the first field of the hello: a child of another
   build is refused by name rather than misread. */
inline constexpr const char* kFrameSourceProtocol = "morvaltine-frames 1";
/* The benches' hidden command that serves frames this way. */
inline constexpr const char* kFrameSourceCommand = "frame-source";
/* A request carries a few variables and a click; anything longer is not ours. */
inline constexpr size_t kMaxRequestBytes = 64 * 1024;
/* A reply or the hello: the hello carries the module's bitmaps (some 460 KB of
   base64 for Morvaltine's 18), so 16 MiB leaves room for a far larger gauge and
   still bounds a child that writes without end. */
inline constexpr size_t kMaxReplyBytes = 16 * 1024 * 1024;

/* The 64-bit float's bits as 16 hex digits, and back (nullopt unless exactly that). */
std::string double_bits(double value);
std::optional<double> parse_double_bits(std::string_view text);
std::string base64(const std::vector<uint8_t>& bytes);
std::optional<std::vector<uint8_t>> parse_base64(std::string_view text);

struct SourceRequest {
  enum class Op { frame, click, notify, quit };
  Op op = Op::frame;
  std::vector<std::pair<uint32_t, double>> sets;
  int x = 0, y = 0;
  MouseButton button = MouseButton::left;
  int repeats = 1;
  uint32_t notification = 0;
};
std::string encode_request(const SourceRequest& request);
/* Throws BenchError saying what is wrong with the line. */
SourceRequest parse_request(std::string_view line);

/* The hello of a child that could not open its module. */
std::string failed_hello(const std::string& error, int status);

/* The pieces both sides' lines are made of. */
namespace wire {

using json = nlohmann::ordered_json;

inline uint64_t to_bits(double v) {
  uint64_t b = 0;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

/* Texts one character per byte: the module's texts are Windows-1252, JSON's UTF-8.
   text_in refuses anything but one- and two-byte forms of 0..0xFF, overlong ones too. */
std::string text_out(std::string_view bytes);
std::optional<std::string> text_in(std::string_view utf8);

/* Reading one JSON object of a line, each field checked, each fault named. */
class Fields {
 public:
  Fields(const json& j, std::string where);
  [[noreturn]] void fail(const std::string& key, const std::string& what) const;
  bool has(const char* key) const { return j_.contains(key); }
  const json& at(const char* key) const;
  int64_t whole(const char* key, int64_t lo, int64_t hi) const { return whole_of(at(key), key, lo, hi); }
  int64_t whole_of(const json& v, const std::string& key, int64_t lo, int64_t hi) const;
  bool flag(const char* key) const;
  std::string text(const char* key) const { return text_of(at(key), key); }
  std::string text_of(const json& v, const std::string& key) const;
  double bits(const char* key) const { return bits_of(at(key), key); }
  double bits_of(const json& v, const std::string& key) const;
  const json& list(const char* key) const;

 private:
  const json& j_;
  std::string where_;
};

/* A line as JSON; BenchError naming `where` when it is none. */
json parse_line(std::string_view line, const std::string& where);
json variable_list(const std::vector<std::pair<uint32_t, double>>& values);
std::vector<std::pair<uint32_t, double>> read_variables(const Fields& f, const char* key);
json element_json(const FrameElement& e);
FrameElement read_element(const json& j, int index, const std::string& where);
/* Every field element_json writes, the numbers by their bits. */
bool same_element(const FrameElement& a, const FrameElement& b);

}  // namespace wire

}  // namespace bench
