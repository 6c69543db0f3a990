/*
** The preview process measured: its memory under the attacks it must hold (a
** `serve` process and the hostile clients of the limits test at once, as peak RSS),
** the page's answer while idle connections fill its table, and its CPU with nobody
** watching.
*/
#pragma once

#include <chrono>
#include <string>

namespace bench::perf {

/* Peak RSS of `bench serve` in MB through the attacks, or a negative number when
   the server could not be started or measured. */
double preview_rss_under_attack_mb(const std::string& bench_path);

/* The median seconds GET / takes while `idle` connections that never send a request
   are open; negative when it could not be measured. */
double preview_page_seconds_with_idle_connections(const std::string& bench_path, int idle);

/* Seconds from SIGTERM to the end of `bench serve` while it runs a scenario of the
   longest frame commands it takes, one after another; negative when it could not
   be measured. */
double preview_stop_seconds_during_heavy_steps(const std::string& bench_path);
/* The CPU of `bench serve` with no client, in per cent of one core, the child
   included: the quietest of `windows` windows of `window` each, after a second to
   settle (what else runs on the machine only ever adds to a window); negative when
   it could not be measured. */
double preview_idle_percent(const std::string& bench_path, std::chrono::seconds window, int windows);

}  // namespace bench::perf
