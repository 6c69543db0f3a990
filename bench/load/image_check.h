/*
** The records a loaded module offers, checked against the module's own image before
** the bench follows a pointer: the linkage, the import table, each gauge header, its
** element chain, mouse table, names and routines, and the native bitmap table. Each
** must lie inside the image, aligned, writable where the host writes, its walk
** bounded and its strings terminated; a routine must lie in the module's code.
*/
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/bitmap_table.h"
#include "host/gauge_interface.h"

namespace bench {

/* The memory the loader mapped for a module, as address ranges with their access. */
class ModuleImage {
 public:
  struct Region {
    uintptr_t begin, end;
    bool writable, executable;
  };
  void add(Region r) { regions_.push_back(r); }
  /* pages the loader turns read-only after relocation, inside writable regions */
  void add_read_only(uintptr_t begin, uintptr_t end) { read_only_.push_back({begin, end, false, false}); }

  bool readable(const void* p, size_t size) const { return find(p, size) != nullptr; }
  bool writable(const void* p, size_t size) const;
  bool code(const void* p) const;
  /* a string that ends within `limit` bytes, every one of them inside the image */
  bool string(const char* s, size_t limit) const;

 private:
  const Region* find(const void* p, size_t size) const;
  std::vector<Region> regions_, read_only_;
};

/* Empty when the bench may follow the module's records; else what is wrong, as a
   clause for "FILE is not a usable gauge module: ...". */
std::string gauge_records_problem(const ModuleImage& image, const GAUGESLINKAGE* linkage,
                                  const IMPORT_TABLE* imports);
std::string bitmap_table_problem(const ModuleImage& image, const MODULE_BITMAP* table);

}  // namespace bench
