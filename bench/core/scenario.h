/*
** Scenarios: a text file, one command a line, '#' comments. Parsing is pure and
** reports the first malformed line as "FILE:LINE: what is wrong".
**
**   set ID VALUE          frame [COUNT]          notify N
**   click X Y [right] [hold COUNT]
**   press X Y [right]     release
**   expect text INDEX "TEXT"    expect image INDEX K    expect hidden INDEX yes|no
**   expect keys ID...           expect sound "FILE"     expect png FILE
**   png FILE                    dump
*/
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bench/core/mouse.h"

namespace bench {

constexpr int kScenarioMaxCount = 100000; /* frames or repeats in one command */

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
    png,
    dump
  };
  Op op = Op::dump;
  int line = 0;
  uint32_t id = 0;  /* set: variable; notify: number */
  double value = 0; /* set */
  int count = 1;    /* frame: frames; click: repeat periods held */
  int x = 0, y = 0; /* click, press */
  MouseButton button = MouseButton::left;
  int index = 0; /* expect: element, 1-based */
  int image = 0; /* expect image */
  bool hidden = false;
  std::string text; /* expect text, expect sound, expect png, png */
  std::vector<uint32_t> keys;
};

/* Throws BenchError with exit status 2 at the first malformed line. */
std::vector<ScenarioCommand> parse_scenario(std::string_view source, const std::string& file_name);

/* Splits a line into words; a word in double quotes may hold spaces, \" and \\.
   Returns false for an unterminated quote. */
bool split_words(std::string_view line, std::vector<std::string>& words);

}  // namespace bench
