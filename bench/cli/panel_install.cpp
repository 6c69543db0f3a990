/*
** panel --install: Morvaltine.gau into the simulator's Gauges folder, checked as a
** module the simulator loads before it is copied, written through the safe writer,
** undone when the rest of the run fails.
*/
#include "bench/cli/panel_install.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <ostream>
#include <span>
#include <sstream>
#include <system_error>

#include "bench/base/error.h"
#include "bench/base/strings.h"
#include "bench/cli/panel_files.h"
#include "bench/cli/safe_writer.h"
#include "bench/core/frame_json.h"
#include "bench/load/files.h"
#include "bench/load/pe_check.h"
#include "bench/panelcfg/gauge_picture.h"
#include "bench/panelcfg/text.h"

namespace bench {

namespace fs = std::filesystem;

namespace {

// Copies the gauge module into the Gauges folder and then runs the panel's check, taking the copy
// back if the check throws a BenchError. The source is chosen first, then read and tested in
// memory, and the target is looked at only after that. An Installed record carries the outcome
// from install_module to the terminal line, the JSON report and undo_install, which relies on its
// `written` and `replaced` flags. The byte views made here last only as long as their string.
std::span<const uint8_t> as_bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

/* A file that starts as a Windows image does ("MZ"): given as the module, it is the
   one to install, and it must then be a sound one. */
bool starts_as_windows_module(const std::string& path) {
  // Tested before the read, so that only a regular file is opened. A file shorter than two bytes
  // simply fails the comparison.
  if (!not_a_regular_file(path).empty()) return false;
  try {
    return read_input_file(path, panelcfg::kMaxGaugeFileBytes, "module").substr(0, 2) == "MZ";
  } catch (const BenchError&) {
    return false;
  }
}

std::string shown_path(const fs::path& p) { return printable(p.lexically_normal().string()); }

}  // namespace

std::string module_to_install(const std::string& module, const std::string& bench_dir) {
  if (starts_as_windows_module(module)) return module;
  std::error_code ec;
  // Made absolute first, so that a bare file name has a parent: the current folder.
  std::vector<fs::path> candidates = {fs::absolute(module, ec).parent_path() / kInstalledModuleName};
  if (!bench_dir.empty())
    candidates.push_back(
        (fs::path(bench_dir) / ".." / ".." / "win32" / "bin" / kInstalledModuleName).lexically_normal());
  std::string looked;
  for (const fs::path& c : candidates) {
    if (starts_as_windows_module(c.string())) return c.lexically_normal().string();
    looked += (looked.empty() ? "" : ", ") + shown_path(c);
  }
  throw BenchError("--install copies the Windows module, which the simulator loads: " + printable(module) +
                   " is not one, and there is none at " + looked +
                   " (build it with `make gau`, or give it with --module FILE.gau)");
}

std::string install_gauges_dir(const PanelOptions& options) {
  if (!options.gauges.empty()) return options.gauges;
  std::error_code ec;
  if (fs::is_directory(options.cfg, ec))
    return default_gauges_dir((fs::path(options.cfg) / "panel" / "panel.cfg").string());
  return default_gauges_dir(options.cfg);
}

Installed install_module(const std::string& from, const std::string& gauges_dir, bool force, bool dry_run) {
  // Read once: the bytes tested below are the very bytes written, even if the source file changes
  // meanwhile.
  const std::string bytes = read_input_file(from, panelcfg::kMaxGaugeFileBytes, "module");
  if (std::string why = pe_problem(as_bytes(bytes)); !why.empty())
    throw BenchError("--install: " + printable(from) + " is not a module the simulator can load: " + why);
  /* read as data, never run: the gauge the panel line names, with its own picture */
  if (panelcfg::GaugePicture p = panelcfg::module_picture(as_bytes(bytes), "Morvaltine"); !p.own())
    throw BenchError("--install: " + printable(from) + " is not the Morvaltine module: " + p.reason);
  std::error_code ec;
  if (!fs::is_directory(gauges_dir, ec))
    throw BenchError("--install: no Gauges folder at " + shown_path(gauges_dir) +
                     " (the simulator's Gauges folder is three levels above the panel folder, as in "
                     "SIM/Aircraft/NAME/panel/panel.cfg and SIM/Gauges; name it with --gauges DIR)");

  Installed done;
  done.from = from;
  // An existing file keeps its own spelling: morvaltine.GAU is replaced under that name rather
  // than joined by a second file.
  const std::string found = find_nocase(gauges_dir, kInstalledModuleName);
  done.path =
      found.empty() ? (fs::path(gauges_dir) / kInstalledModuleName).lexically_normal().string() : found;
  const std::string to = printable(done.path);
  const std::string size = std::to_string(bytes.size()) + " bytes, from " + printable(from);
  if (found.empty()) {
    if (dry_run) {
      done.done = "--install would write " + to + " (" + size + ")";
      return done;
    }
    write_file_where_none_is(done.path, "module", bytes);
    // Set only once the write has returned, because undo_install removes or renames files on the
    // strength of this flag.
    done.written = true;
    done.done = "installed " + to + " (" + size + ")";
    return done;
  }
  if (std::string why = not_a_regular_file(done.path); !why.empty())
    throw BenchError("--install: cannot write module " + to + ": " + why + "; nothing written");
  const std::string old = read_input_file(done.path, panelcfg::kMaxGaugeFileBytes, "module");
  // `written` stays false here, so a later failure leaves the module that was already there alone.
  if (old == bytes) {
    done.done = to + " is this module already (" + size + "); nothing written";
    return done;
  }
  // Set before the dry-run return so that the report can tell a replacement from a new file; with
  // `written` false, undo_install still does nothing.
  done.replaced = true;
  if (dry_run) {
    done.done = "--install would replace " + to + ", a module that differs (" + size + ")";
    return done;
  }
  // `old` is passed as the expected content: if the file changes after the read above, the writer
  // throws instead of replacing it. `force` lets it go past links and read-only files.
  done.kept =
      write_edited_file(EditedFile{done.path, "module", panelcfg::kMaxGaugeFileBytes}, old, bytes, force);
  done.written = true;
  done.done =
      "installed " + to + " (" + size + "); the module it replaced is kept as " + printable(done.kept);
  return done;
}

void undo_install(const Installed& done) {
  if (!done.written) return;
  std::error_code ec;
  if (done.replaced)
    fs::rename(done.kept, done.path, ec);
  else
    fs::remove(done.path, ec);
}

int install_and_check(const PanelOptions& options, const std::string& bench_dir,
                      const std::function<int(const PanelOptions&, std::ostream&)>& check,
                      std::ostream& out) {
  const std::string from = module_to_install(options.module, bench_dir);
  PanelOptions rest = options;
  rest.install = false;
  /* --dry-run and --force speak of the install too, and of an edit only where there is one */
  if (options.place.empty() && !options.fix && !options.edits.any()) rest.dry_run = rest.force = false;
  const Installed done = install_module(from, install_gauges_dir(options), options.force, options.dry_run);
  // Keeps the error's exit status and mentions the undo only if something was written. This runs
  // for a thrown BenchError; a nonzero status returned by `check` leaves the install in place.
  auto undone = [&](const BenchError& e) {
    undo_install(done);
    return BenchError(std::string(e.what()) + (done.written ? "; the install is undone" : ""),
                      e.exit_status());
  };
  if (!options.json) {
    // Printed before the check, whose own output then goes straight to `out`.
    out << done.done << "\n";
    try {
      return check(rest, out);
    } catch (const BenchError& e) {
      throw undone(e);
    }
  }
  // The check's output is held back so that the install can be added to its JSON object and one
  // document printed.
  std::ostringstream captured;
  int status = 0;
  try {
    status = check(rest, captured);
  } catch (const BenchError& e) {
    throw undone(e);
  }
  // The false turns parse exceptions off: text that is not JSON gives a discarded value, which is
  // not an object.
  nlohmann::ordered_json j = nlohmann::ordered_json::parse(captured.str(), nullptr, false);
  if (!j.is_object()) { /* --dry-run's diff: the install said before it */
    out << done.done << "\n" << captured.str();
    return status;
  }
  // ordered_json keeps insertion order, so a new "install" key follows the check's own keys. Paths
  // go through valid_utf8 because JSON text must be UTF-8 and a file name need not be; `kept` is
  // null when no module was replaced.
  j["install"] = {{"module", panelcfg::valid_utf8(done.from)},
                  {"path", panelcfg::valid_utf8(done.path)},
                  {"written", done.written},
                  {"replaced", done.replaced},
                  {"kept", done.kept.empty() ? nlohmann::ordered_json(nullptr)
                                             : nlohmann::ordered_json(panelcfg::valid_utf8(done.kept))}};
  out << dump(j) << "\n";
  return status;
}

}  // namespace bench
