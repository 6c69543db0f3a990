/*
** What the page may ask of a session, checked once for both back ends: the served
** preview's routes and the page's own WebAssembly core only convert their
** arguments (JSON bodies, C strings) and call these. A refusal carries the HTTP
** status the server answers with; the page's core shows only its reason. Pure.
*/
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bench/base/result.h"
#include "bench/core/live_session.h"
#include "bench/core/scenario.h"

namespace bench {

/* Why the session does not take a request: the status it gets and its reason. */
struct Refusal {
  int status = 400;
  std::string reason;
};

template <class T>
using PageResult = Result<T, Refusal>;

/* a variable's value as text: the longest number anyone types is a few dozen characters */
constexpr size_t kMaxValueText = 64;
/* the name a scenario has in messages when it has none of its own ("scenario:3: ...") */
constexpr const char* kScenarioName = "scenario";
/* what every request that needs the module answers while it could not be loaded */
constexpr const char* kNotLoaded = "no session: the module is not loaded";

/* A press at (x, y) of the gauge's 418 x 366 picture. */
PageResult<PanelEvent> check_press(int64_t x, int64_t y, MouseButton button);
/* A value for variable `id` as text, as parse_value reads it: the id must be one of
   the catalogue's, the text at most kMaxValueText bytes. */
PageResult<PanelEvent> check_variable(uint64_t id, std::string_view text);
/* A scenario's text as the page sends it: its commands as `run` parses a file of
   that name (a malformed line, or a text past kMaxScenarioBytes, "NAME:LINE: ..."),
   refused with no command or with a png or expect png, which name files. */
PageResult<std::vector<ScenarioCommand>> prepare_scenario(std::string_view text,
                                                          const std::string& name = kScenarioName);

}  // namespace bench
