/*
** The preview's memory under the attacks it must hold: a `serve` process, and the
** hostile clients of the limits test at once, measured as the process's peak RSS.
*/
#pragma once

#include <string>

namespace bench::perf {

/* Peak RSS of `bench serve` in MB through the attacks, or a negative number when
   the server could not be started or measured. */
double preview_rss_under_attack_mb(const std::string& bench_path);

}  // namespace bench::perf
