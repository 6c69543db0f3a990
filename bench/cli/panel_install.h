/*
** panel ... --install: the Windows module copied into the simulator's Gauges folder
** the panel's gauges are looked for in, through the safe writer, where it is not
** there already; the panel's check (and --place or --fix) in the same run.
*/
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "bench/cli/panel_command.h"

namespace bench {

/* The name the module has in a Gauges folder: what `gaugeNN=Morvaltine!...` loads. */
inline constexpr const char* kInstalledModuleName = "Morvaltine.gau";

/* The module --install copies: `module` itself when it is a Windows module (a file
   that starts as one); else the Morvaltine.gau built for Windows beside it, then in
   build/win32/bin seen from the bench's folder `bench_dir` (build/native/bin), the
   first that is one. Throws BenchError (exit status 2) naming where it looked. */
std::string module_to_install(const std::string& module, const std::string& bench_dir);

/* What an install did or would do. */
struct Installed {
  std::string from; /* the module copied */
  std::string path; /* where it is in the Gauges folder */
  bool written = false;
  bool replaced = false; /* another module stood there */
  std::string kept;      /* then: where that one is kept */
  std::string done;      /* a line for the terminal */
};

/* Copies the module `from` into `gauges_dir` as Morvaltine.gau (an existing file of
   that name in any case is the one replaced), unless it holds the same bytes: a new
   file only where none stands, one that differs replaced through the safe writer
   (kept as .orig). `from` must be a module the simulator loads that offers the gauge
   Morvaltine (read as data, never run). With `dry_run`, says what it would do.
   Throws BenchError (exit status 2) with nothing written when a step fails. */
Installed install_module(const std::string& from, const std::string& gauges_dir, bool force, bool dry_run);

/* Puts back what stood before `done` (the new file removed, the replaced one back). */
void undo_install(const Installed& done);

/* The Gauges folder a panel's gauges are looked for in: --gauges, else Gauges three
   levels above the panel folder (the aircraft folder's panel.cfg for a folder). */
std::string install_gauges_dir(const PanelOptions& options);

/* panel --install: the module installed, then `check` runs on the same options
   without --install (the check, --place or --fix, printing to `out`); if that fails
   with an error (exit status 2), the install is undone, so that such a run writes
   nothing. Returns the check's status. */
int install_and_check(const PanelOptions& options, const std::string& bench_dir,
                      const std::function<int(const PanelOptions&, std::ostream&)>& check, std::ostream& out);

}  // namespace bench
