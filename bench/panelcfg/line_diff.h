/*
** The lines that differ between two versions of a file: the runs a unified diff
** shows, found with the fewest lines removed and added. Pure.
*/
#pragma once

#include <string>
#include <vector>

namespace bench::panelcfg {

/* Lines [a0, a1) of the old version stand where [b0, b1) of the new one are. */
struct LineRun {
  size_t a0, a1, b0, b1;
};

/* The runs in order, none for equal versions: the fewest lines removed and added
   (Myers' greedy walk); past a bound on the work, the one run between the common
   start and end. */
std::vector<LineRun> changed_runs(const std::vector<std::string>& a, const std::vector<std::string>& b);

}  // namespace bench::panelcfg
