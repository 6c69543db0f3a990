/*
** How `morvaltine-bench serve` runs: the module, the address and port, how the
** module is opened and whether its file is watched. Read by the public server
** (serve.h) and by the panel thread.
*/
#pragma once

#include <functional>
#include <string>

#include "bench/core/gauge_source.h"

namespace bench {

struct ServeOptions {
  std::string module;
  std::string bind = "127.0.0.1";
  int port = 8018;
  SessionOpener open; /* how the module is opened; empty: in this process */
  bool watch = false; /* load the module again when its file changes, the session replayed onto it */
  /* one line for each load of the module and each failure (a crash, a file that
     does not load), from the panel thread; none when empty */
  std::function<void(const std::string&)> on_module;
};

}  // namespace bench
