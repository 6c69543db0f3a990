/*
** What comparing the current frame with a golden picture found, as the scenario
** runner reports it. The comparison itself is the caller's: the core draws nothing.
*/
#pragma once

#include <string>
#include <vector>

namespace bench {

struct GoldenResult {
  bool ok = false;
  std::string expected, actual;   /* when not ok */
  std::vector<std::string> notes; /* e.g. a golden written by an update */
};

}  // namespace bench
