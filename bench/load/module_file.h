/*
** A gauge module opened the way the simulator opens one: dlopen natively,
** LoadLibraryA on Windows; then the linkage record, the import table, the gauges
** it offers and the bitmaps it carries.
*/
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bench/load/image_check.h"
#include "host/gauge_interface.h"

namespace bench {

class ModuleFile {
 public:
  /* Throws BenchError (exit status 2) for a file that is missing or is not a gauge
     module: the file is checked before the system loader reads it, and every record
     the bench follows (linkage, import table, gauge headers, elements, mouse table,
     names, bitmap table) is checked inside the loaded image before it is used. The
     module's own code still runs (its initialisers, then its routines): a module is
     a program. The loader shares one copy per path within a process, so the module's
     state lives as long as the process keeps it open. */
  static ModuleFile open(const std::string& path);

  ModuleFile(ModuleFile&& other) noexcept;
  ModuleFile& operator=(ModuleFile&&) = delete;
  ModuleFile(const ModuleFile&) = delete;
  ~ModuleFile();

  const std::string& path() const { return path_; }
  GAUGESLINKAGE* linkage() const { return linkage_; }
  IMPORT_TABLE* import_table() const { return import_table_; }

  /* The gauge table, walked up to its null entry (at most 64 entries). */
  std::vector<GAUGEHDR*> gauges() const;
  /* Throws BenchError (exit status 2) when the module offers no gauge of that name. */
  GAUGEHDR* gauge(std::string_view name) const;

  /* Every bitmap the module carries, identifier → resource bytes (DIB without file header). */
  std::map<uint32_t, std::vector<uint8_t>> bitmaps() const;

  /* Where the module's import of a platform function lies, so the bench can hand it
     its own service (Windows only; null elsewhere or when not imported). */
  void** import_slot(std::string_view dll, std::string_view function) const;

 private:
  ModuleFile() = default;
  std::string path_;
  void* handle_ = nullptr;
  GAUGESLINKAGE* linkage_ = nullptr;
  IMPORT_TABLE* import_table_ = nullptr;
  ModuleImage image_; /* what the loader mapped, for checking where the records point */
};

/* The module built beside the running bench. */
std::string default_module_path(const char* argv0);

}  // namespace bench
