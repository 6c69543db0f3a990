/*
** A Frame: what one drawing of the gauge consists of, as plain data. The host's
** plot service makes it from the element records; the renderer turns it into
** pixels; JSON makes it comparable between the native and the Windows builds.
*/
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "bench/core/gauge_names.h"

namespace bench {

enum class ElementKind { static_image, string, icon, slider };

const char* kind_name(ElementKind kind);

struct FrameElement {
  int index = 0; /* 1-based, in drawing order */
  ElementKind kind = ElementKind::static_image;
  int x = 0;
  int y = 0;
  bool hidden = false;
  uint32_t bitmap = 0; /* bitmap drawn: static and slider their own, icon base + image */
  /* string */
  std::string text;
  uint32_t colour = 0; /* 0x00BBGGRR */
  int weight = 0;
  std::string font;
  int box_w = 0;
  int box_h = 0;
  /* string and icon: the callback's result */
  double value = 0;
  /* icon */
  int image = 0;
  uint32_t base_bitmap = 0;
  /* slider */
  double value_x = 0;
  double value_y = 0;
  double offset_x = 0; /* value_x × scale_x, before conversion to whole pixels */
  double offset_y = 0;
};

struct KeyEvent {
  uint32_t id = 0;
  uint32_t param = 0;
  bool operator==(const KeyEvent&) const = default;
};

/* One PlaySoundA call as the module made it. */
struct SoundCall {
  std::string file;
  uint64_t module = 0; /* the module handle passed, 0 for none */
  uint32_t flags = 0;  /* SND_ flags, 0x20001 for SND_FILENAME | SND_ASYNC */
  bool operator==(const SoundCall&) const = default;
};

struct Frame {
  std::string gauge;
  std::vector<FrameElement> elements;
  std::vector<KeyEvent> key_events;   /* since the module was loaded */
  std::vector<std::string> sounds;    /* since the module was loaded: the files */
  std::vector<SoundCall> sound_calls; /* the same calls, whole */
};

/* Drops all but the last `keep` key events and sounds of the frame's record (one
   call for each sound, so sounds and calls keep the same ones); returns how many key
   events and sounds it dropped. */
std::pair<size_t, size_t> trim_record(Frame& frame, size_t keep);

}  // namespace bench

namespace bench {
/* "0x10065": how the bench writes identifiers and flags. */
std::string hex(uint32_t value);
}  // namespace bench
