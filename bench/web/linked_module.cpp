/*
** The module in the WebAssembly build: linked into the bench rather than opened
** from a file, so "opening" it finds the records it exports and its bitmap table.
** There is one copy per page; a fresh one needs a fresh instance of the page's core.
*/
#include <utility>

#include "bench/base/error.h"
#include "bench/load/module_file.h"
#include "bench/web/packed_bitmaps.h"
#include "host/bitmap_table.h"

extern "C" {
extern GAUGESLINKAGE Linkage;
extern IMPORT_TABLE ImportTable;
extern const MODULE_BITMAP MorvaltineBitmaps[];
}

bool unpack_bitmaps(const PackedBitmap* rows) {
  for (const PackedBitmap* r = rows; r->id != 0; ++r) {
    size_t in = 0, out = 0;
    while (in < r->packed_size) {
      uint8_t control = r->packed[in++];
      if (control >= 128) {
        size_t n = size_t{control} - 125;
        if (in >= r->packed_size || out + n > r->dib_size) return false;
        for (size_t k = 0; k < n; ++k) r->dib[out++] = r->packed[in];
        ++in;
      } else {
        size_t n = size_t{control} + 1;
        if (in + n > r->packed_size || out + n > r->dib_size) return false;
        for (size_t k = 0; k < n; ++k) r->dib[out++] = r->packed[in++];
      }
    }
    if (out != r->dib_size) return false;
  }
  return true;
}

namespace bench {

ModuleFile ModuleFile::open(const std::string& path) {
  ModuleFile m;
  m.path_ = path;
  m.linkage_ = &Linkage;
  m.import_table_ = &ImportTable;
  /* the bitmaps travel packed in the page; unpacked once, as a loader maps resources */
  static const bool unpacked = unpack_bitmaps(kPackedBitmaps);
  if (!unpacked) throw BenchError(path + ": its packed bitmaps do not unpack");
  if (m.linkage_->module_id != kModuleId)
    throw BenchError(path + " is not a gauge module: its linkage record has identifier " +
                     std::to_string(m.linkage_->module_id));
  return m;
}

ModuleFile::ModuleFile(ModuleFile&& other) noexcept
    : path_(std::move(other.path_)),
      handle_(std::exchange(other.handle_, nullptr)),
      linkage_(other.linkage_),
      import_table_(other.import_table_) {}

ModuleFile::~ModuleFile() = default;

std::map<uint32_t, std::vector<uint8_t>> ModuleFile::bitmaps() const {
  std::map<uint32_t, std::vector<uint8_t>> out;
  for (size_t i = 0; MorvaltineBitmaps[i].id != 0 && i < 4096; ++i)
    out[MorvaltineBitmaps[i].id].assign(MorvaltineBitmaps[i].dib,
                                        MorvaltineBitmaps[i].dib + MorvaltineBitmaps[i].size);
  return out;
}

void** ModuleFile::import_slot(std::string_view, std::string_view) const { return nullptr; }

std::string default_module_path(const char*) { return "Morvaltine (linked)"; }

}  // namespace bench
