/*
** A gauge in another process, as a frame source: the line protocol between a
** session here and a session there (the shipped .gau in the Windows bench under
** Wine). Pure logic: the child's side answers one request line with one reply
** line; the parent's side is a GaugeSource over an exchange function that the
** caller supplies (pipes to a child, or a direct call in the tests).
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
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/core/gauge_source.h"
#include "bench/core/session.h"

namespace bench {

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

/* The child's side: answers requests on a session of its own. */
class FrameSourceServer {
 public:
  explicit FrameSourceServer(Session& session);
  std::string hello();
  /* One reply line for one request line, never a throw: a malformed request or a
     failure of the module's side is a reply with ok false. */
  std::string answer(std::string_view request_line);
  bool quit() const { return quit_; }

 private:
  std::string reply(bool ok, const std::string& error, int status, const ClickResult* click);

  Session& session_;
  std::map<uint32_t, double> sent_; /* the variables as the parent has them */
  std::string sent_elements_;
  bool quit_ = false;
};

/* The hello of a child that could not open its module. */
std::string failed_hello(const std::string& error, int status);

/* The parent's side. `exchange` sends a request line and returns the reply line
   (throwing BenchError when the child is gone or silent); `hello` is the child's
   first line. Throws BenchError for a failed or foreign hello. */
class RemoteSource : public GaugeSource {
 public:
  using Exchange = std::function<std::string(const std::string& request)>;
  RemoteSource(std::string_view hello, Exchange exchange, VariableStore& variables,
               std::vector<std::string>& log);

  void run_frame() override;
  ClickResult click(int x, int y, MouseButton button, int repeats) override;
  void notify(uint32_t notification) override;
  const Frame& frame() const override { return frame_; }
  std::vector<MouseArea> mouse_areas() const override { return areas_; }
  std::pair<size_t, size_t> trim_record(size_t keep) override;
  std::map<uint32_t, std::vector<uint8_t>> bitmaps() const override { return bitmaps_; }

 private:
  /* Sends the request with every variable changed here since the last one; takes
     the reply in. */
  void send(SourceRequest request, ClickResult* click);

  Exchange exchange_;
  VariableStore& variables_;
  std::vector<std::string>& log_;
  std::map<uint32_t, double> synced_; /* the variables as the child has them */
  Frame frame_;
  std::vector<MouseArea> areas_;
  std::map<uint32_t, std::vector<uint8_t>> bitmaps_;
};

}  // namespace bench
