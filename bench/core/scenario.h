/*
** Scenarios: a text file, one command a line, '#' comments. Parsing is pure and
** reports the first malformed line as "FILE:LINE: what is wrong".
**
**   set ID VALUE          frame [COUNT]          notify N
**   click X Y [right] [hold COUNT]
**   press X Y [right]     release
**   expect text INDEX "TEXT"    expect image INDEX K    expect hidden INDEX yes|no
**   expect keys ID...           expect sound "FILE"     expect png FILE
**   expect sound_call "FILE" FLAGS
**   png FILE                    dump
*/
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/core/mouse.h"

namespace bench {

/* A scenario is a hand-written text (or a session's journal, itself at most 1 MiB);
   anything larger is a mistake. */
constexpr size_t kMaxScenarioBytes = size_t(1) << 20;
/* Frames in one `frame` command: half an hour at the host's 18 frames a second. A
   longer wait is a mistake, or written as several lines, as the journal does. */
constexpr int kScenarioMaxFrames = 30 * 60 * 18;
/* Repeat periods held in one click: the area is called this many times, with no frame between. */
constexpr int kScenarioMaxCount = 100000;

struct ScenarioCommand {
  enum class Op {
    set,
    frame,
    notify,
    click,
    press,   /* held until release, repeated by the frames in between */
    release, /* of a held press; nothing without one */
    expect_text,
    expect_image,
    expect_hidden,
    expect_keys,
    expect_sound,
    expect_png,
    expect_sound_call,
    png,
    dump
  };
  Op op = Op::dump;
  int line = 0;
  uint32_t id = 0;  /* set: variable; notify: number; expect sound_call: flags */
  double value = 0; /* set */
  int count = 1;    /* frame: frames; click: repeat periods held */
  int x = 0, y = 0; /* click, press */
  MouseButton button = MouseButton::left;
  int index = 0; /* expect: element, 1-based */
  int image = 0; /* expect image */
  bool hidden = false;
  std::string text; /* expect text, expect sound, expect sound_call, expect png, png */
  std::vector<uint32_t> keys;
};

/* Throws BenchError with exit status 2 at the first malformed line ("FILE:LINE: what
   is wrong"), and for a text of more than kMaxScenarioBytes. The text is taken with
   its length: a NUL byte is an error at its line, never the end of the text. */
std::vector<ScenarioCommand> parse_scenario(std::string_view source, const std::string& file_name);

/* Why a parsed scenario cannot be run at all ("FILE: no commands"), or nullopt. */
std::optional<std::string> scenario_without_commands(const std::vector<ScenarioCommand>& commands,
                                                     const std::string& file_name);
/* Why a scenario cannot be run where no file may be written or read (the preview):
   its first png or expect png, "FILE:LINE: ...", or nullopt. */
std::optional<std::string> scenario_names_a_file(const std::vector<ScenarioCommand>& commands,
                                                 const std::string& file_name);

/* Splits a line into words; a word in double quotes may hold spaces, \" and \\.
   Returns false for an unterminated quote. */
bool split_words(std::string_view line, std::vector<std::string>& words);

}  // namespace bench
