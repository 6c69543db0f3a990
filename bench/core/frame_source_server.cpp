/*
** The frame source protocol's child side: a session of its own, one reply line for
** each request line.
*/
#include "bench/core/frame_source_server.h"

#include <algorithm>

namespace bench {

using namespace wire;

// Turns request lines into calls on one session and the session's state into reply lines that
// carry only differences. The server remembers what it last sent, variables in sent_ and the
// display list in sent_elements_, and reply compares the session with both, then updates them.
// Hello goes through the same reply, so it also sets the starting point for later differences.
// Lines must therefore reach the parent in the order they were made, none dropped.
FrameSourceServer::FrameSourceServer(Session& session) : session_(session) {}

// Calling this has side effects: what it writes counts as delivered and is cleared or remembered.
// Failed requests use it too, so events and changes made before the failure still go out.
std::string FrameSourceServer::reply(bool ok, const std::string& error, int status,
                                     const ClickResult* click) {
  json r = {{"ok", ok}};
  if (!ok) {
    r["error"] = text_out(error);
    r["status"] = status;
  }
  const Frame& f = session_.frame();
  /* the display list only when it changed: compared field by field, not as text */
  const bool same_elements =
      sent_any_ && std::equal(f.elements.begin(), f.elements.end(), sent_elements_.begin(),
                              sent_elements_.end(), same_element);
  std::vector<std::pair<uint32_t, double>> changed;
  for (const auto& [id, v] : session_.variables().values()) {
    auto it = sent_.find(id);
    // Compared by bits, so a variable that stays nan is not sent again and a change from 0.0 to
    // -0.0 is.
    if (it == sent_.end() || to_bits(it->second) != to_bits(v)) {
      changed.emplace_back(id, v);
      sent_[id] = v;
    }
  }
  /* an idle frame's reply, as the general form below would write it */
  if (ok && click == nullptr && same_elements && changed.empty() && f.key_events.empty() &&
      f.sound_calls.empty() && session_.log.empty()) {
    return std::string(kUnchangedReply);
  }
  if (!same_elements) {
    json elements = json::array();
    for (const FrameElement& e : f.elements) elements.push_back(element_json(e));
    r["elements"] = std::move(elements);
    sent_elements_ = f.elements;
    sent_any_ = true;
  }
  // Written even when empty, as are keys, sounds and log; the fixed idle reply has the same four
  // lists.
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
  // Merged after `protocol`, which keeps that field first in the ordered object.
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

std::string FrameSourceServer::answer(std::string_view request_line) {
  SourceRequest q;
  try {
    // Parsed before the session is touched, so a malformed line changes nothing there.
    q = parse_request(request_line);
  } catch (const BenchError& e) {
    return reply(false, e.what(), e.exit_status(), nullptr);
  }
  ClickResult click;
  try {
    for (const auto& [id, v] : q.sets) {
      session_.variables().set(id, v);
      // The parent already has this value, so the reply repeats it only if the op then changes its
      // bits.
      sent_[id] = v;
    }
    switch (q.op) {
      case SourceRequest::Op::frame: session_.run_frame(); break;
      case SourceRequest::Op::click: click = session_.click(q.x, q.y, q.button, q.repeats); break;
      case SourceRequest::Op::notify: session_.notify(q.notification); break;
      // Only raises the flag; the reply is still made, and the caller sees quit() afterwards.
      case SourceRequest::Op::quit: quit_ = true; break;
    }
  } catch (const BenchError& e) {
    return reply(false, e.what(), e.exit_status(), nullptr);
  } catch (const std::exception& e) {
    // Exceptions other than BenchError carry no status of their own and are reported with 2.
    return reply(false, e.what(), 2, nullptr);
  }
  // Only a click passes its result on, so other replies have no `click` field.
  return reply(true, "", 0, q.op == SourceRequest::Op::click ? &click : nullptr);
}

}  // namespace bench
