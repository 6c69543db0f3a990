/*
** The preview process measured: its memory under the attacks it must hold (a
** `serve` process and the hostile clients of the limits test at once, as peak RSS),
** and its CPU with nobody watching.
*/
#pragma once

#include <chrono>
#include <string>

namespace bench::perf {

/* Peak RSS of `bench serve` in MB through the attacks, or a negative number when
   the server could not be started or measured. */
double preview_rss_under_attack_mb(const std::string& bench_path);

/* The CPU of `bench serve` with no client, in per cent of one core, over `interval`
   after a second to settle; negative when it could not be measured. */
double preview_idle_percent(const std::string& bench_path, std::chrono::seconds interval);

}  // namespace bench::perf
