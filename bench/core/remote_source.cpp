/*
** The frame source protocol's parent side: the child's answers taken into this
** process's copies.
*/
#include "bench/core/remote_source.h"

#include <algorithm>

namespace bench {

using namespace wire;

namespace {

/* A reply's news, into the parent's copies; then its failure, if it reports one. */
void take_reply(const Fields& f, Frame& frame, VariableStore& variables, std::map<uint32_t, double>& synced,
                std::vector<std::string>& log, ClickResult* click) {
  // The outcome is read here but acted on only after the parts below are taken in, so a failed
  // call still leaves its variables, keys, sounds and log lines in the parent's copies.
  bool ok = f.flag("ok");
  // A reply without elements keeps the previous ones. New ones are gathered aside and moved in
  // whole, so an exception part way leaves the old list intact.
  if (f.has("elements")) {
    std::vector<FrameElement> elements;
    int index = 0;
    for (const json& e : f.list("elements")) elements.push_back(read_element(e, ++index, "the reply"));
    frame.elements = std::move(elements);
  }
  // Both maps get the child's value, so the next send finds no difference and does not echo it
  // back.
  for (const auto& [id, v] : read_variables(f, "variables")) {
    variables.set(id, v);
    synced[id] = v;
  }
  // Keys and sounds are appended to what earlier replies left, whereas elements are replaced.
  for (const json& k : f.list("keys")) {
    if (!k.is_array() || k.size() != 2) f.fail("keys", "must hold [ID, PARAM] pairs");
    frame.key_events.push_back({static_cast<uint32_t>(f.whole_of(k[0], "keys", 0, UINT32_MAX)),
                                static_cast<uint32_t>(f.whole_of(k[1], "keys", 0, UINT32_MAX))});
  }
  for (const json& s : f.list("sounds")) {
    Fields call(s, "the reply: a sound");
    SoundCall c{call.text("file"), static_cast<uint64_t>(call.whole("module", 0, INT64_MAX)),
                static_cast<uint32_t>(call.whole("flags", 0, UINT32_MAX))};
    // The name is copied before the next line moves the whole call away.
    frame.sounds.push_back(c.file);
    frame.sound_calls.push_back(std::move(c));
  }
  for (const json& line : f.list("log")) log.push_back(f.text_of(line, "log"));
  if (!ok) throw BenchError(f.text("error"), static_cast<int>(f.whole("status", 1, 255)));
  // Only a click passes a result to fill; its position and button are already set by the caller.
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
  // This precedes the gauge's details, so a failed hello reports its own error, not a missing
  // field.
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
    // An identifier given twice keeps the later bitmap.
    auto dib = parse_base64(bitmap.text("dib"));
    if (!dib) bitmap.fail("dib", "is not base64");
    bitmaps_[id] = std::move(*dib);
  }
  // The hello ends as a reply does, which seeds synced_: the first request then carries only what
  // differs from these values.
  take_reply(f, frame_, variables_, synced_, log_, nullptr);
}

void RemoteSource::send(SourceRequest request, ClickResult* click) {
  for (const auto& [id, v] : variables_.values()) {
    auto it = synced_.find(id);
    // Comparing bits sends a NaN once, where != would resend it every time, and notices 0.0
    // becoming -0.0, which == would miss.
    if (it == synced_.end() || to_bits(it->second) != to_bits(v)) {
      request.sets.emplace_back(id, v);
      synced_[id] = v;
    }
  }
  // An exception from the exchange leaves the frame and log as they were. A click goes past the
  // shortcut below, because its result has to be read from the reply.
  std::string line = exchange_(encode_request(request));
  /* nothing changed, nothing failed: no copy here to bring up to date */
  if (line == kUnchangedReply && click == nullptr) return;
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
  // A count of 0 or less goes out as 1.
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

// This trims the local copy without an exchange. The bench:: is needed because the member's own
// name hides the free function.
std::pair<size_t, size_t> RemoteSource::trim_record(size_t keep) { return bench::trim_record(frame_, keep); }

}  // namespace bench
