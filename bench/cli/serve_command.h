/*
** `morvaltine-bench serve`: the live preview, run until SIGINT or SIGTERM.
*/
#pragma once

#include <iosfwd>

#include "bench/serve/serve.h"

namespace bench {

/* Prints the URL once the server answers on it. 0 on a clean stop; 2, with the
   reason, when the module cannot be loaded, the address not bound or the server
   not started. */
int serve_command(const ServeOptions& options, std::ostream& out, std::ostream& err);

}  // namespace bench
