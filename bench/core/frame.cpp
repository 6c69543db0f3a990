/*
** Frame names and JSON.
*/
#include "bench/core/frame.h"

#include <cmath>
#include <cstdio>

#include "bench/core/frame_json.h"

namespace bench {

const char* kind_name(ElementKind kind) {
  switch (kind) {
    case ElementKind::static_image: return "static";
    case ElementKind::string: return "string";
    case ElementKind::icon: return "icon";
    case ElementKind::slider: return "slider";
  }
  // Reached only by a value outside the four enumerators, which then counts as a static image.
  // read_element matches the wire's kind against these same words, so changing one changes the
  // protocol too.
  return "static";
}

/* JSON has no NaN or infinity; they are written as the strings the bench reads. */
nlohmann::ordered_json number(double v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  return v;
}

nlohmann::ordered_json to_json(const FrameElement& e) {
  nlohmann::ordered_json j;
  j["index"] = e.index;
  j["kind"] = kind_name(e.kind);
  j["x"] = e.x;
  j["y"] = e.y;
  j["hidden"] = e.hidden;
  // Only the fields that belong to the element's kind are written, so a difference in, say, a
  // string's font or box does not show in this JSON; wire::element_json carries those.
  switch (e.kind) {
    case ElementKind::static_image: j["bitmap"] = e.bitmap; break;
    case ElementKind::string:
      j["text"] = e.text;
      j["value"] = number(e.value);
      break;
    case ElementKind::icon:
      j["bitmap"] = e.bitmap;
      j["image"] = e.image;
      j["value"] = number(e.value);
      break;
    case ElementKind::slider:
      j["bitmap"] = e.bitmap;
      j["value_x"] = number(e.value_x);
      j["value_y"] = number(e.value_y);
      j["offset_x"] = number(e.offset_x);
      j["offset_y"] = number(e.offset_y);
      break;
  }
  return j;
}

nlohmann::ordered_json to_json(const Frame& frame) {
  nlohmann::ordered_json j;
  j["gauge"] = frame.gauge;
  j["elements"] = nlohmann::ordered_json::array();
  for (const FrameElement& e : frame.elements) j["elements"].push_back(to_json(e));
  j["key_events"] = nlohmann::ordered_json::array();
  for (const KeyEvent& k : frame.key_events) j["key_events"].push_back({{"id", k.id}, {"param", k.param}});
  j["sounds"] = frame.sounds;
  j["sound_calls"] = nlohmann::ordered_json::array();
  for (const SoundCall& c : frame.sound_calls)
    j["sound_calls"].push_back({{"file", c.file}, {"module", c.module}, {"flags", c.flags}});
  return j;
}

std::string dump(const nlohmann::ordered_json& j) {
  // An indent of -1 keeps everything on one line. The replace handler matters because module texts
  // go in as raw bytes: one that is not valid UTF-8 becomes U+FFFD, where the default handler
  // would throw.
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace bench

namespace bench {

std::string hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

std::pair<size_t, size_t> trim_record(Frame& frame, size_t keep) {
  auto trim = [keep](auto& v) {
    // The oldest entries go first: with 10 entries and keep at 4, the first 6 are erased. The
    // comparison guards the unsigned subtraction, which would wrap for a record shorter than keep.
    size_t drop = v.size() > keep ? v.size() - keep : 0;
    v.erase(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(drop));
    return drop;
  };
  size_t keys = trim(frame.key_events);
  trim(frame.sound_calls);
  return {keys, trim(frame.sounds)};
}

}  // namespace bench
