/*
** The gauges a module offers, from its linkage record: the same walk for a module
** opened from a file and for one linked into the page.
*/
#include <string>

#include "bench/base/error.h"
#include "bench/load/module_file.h"

namespace bench {

namespace {

/* a table longer than this has lost its null end */
constexpr size_t kMaxGauges = 64;

}  // namespace

std::vector<GAUGEHDR*> ModuleFile::gauges() const {
  std::vector<GAUGEHDR*> out;
  /* the table is declared with room for one gauge and its end; a module with more
     carries them in the same array, so walk it as the host does, up to the null */
  GAUGEHDR** table = linkage_->gauge_table;
  for (size_t i = 0; i < kMaxGauges && table[i] != nullptr; ++i) out.push_back(table[i]);
  return out;
}

GAUGEHDR* ModuleFile::gauge(std::string_view name) const {
  for (GAUGEHDR* g : gauges())
    if (g->gauge_name != nullptr && name == g->gauge_name) return g;
  throw BenchError(path_ + " offers no gauge \"" + std::string(name) + "\"");
}

}  // namespace bench
