/*
** A cabinet's files read with libmspack from bytes in memory: its system layer
** opens only the cabinet itself (by a name the bench hands it) and one output
** buffer at a time, so the library touches no file of its own accord.
*/
#include <mspack.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "bench/base/strings.h"
#include "bench/panelcfg/gauge_picture.h"

namespace bench::panelcfg {

namespace {

/* What an open "file" of the library is: the cabinet, read-only, or a buffer
   being written, with room for at most `limit` bytes. */
struct MemoryFile {
  std::span<const uint8_t> in;
  std::vector<uint8_t>* out = nullptr;
  size_t limit = 0;
  size_t at = 0;
  bool overflow = false;
};

/* The names the bench hands the library: the cabinet, and the one output. */
struct MemorySystem {
  mspack_system sys{};
  std::span<const uint8_t> cabinet;
  std::vector<uint8_t>* out = nullptr;
  size_t out_limit = 0;
  bool overflow = false;
};
constexpr const char* kCabinetName = "cabinet";
constexpr const char* kOutputName = "output";

MemoryFile* as_file(mspack_file* f) { return reinterpret_cast<MemoryFile*>(f); }

mspack_file* open_file(mspack_system* self, const char* name, int mode) {
  auto* s = reinterpret_cast<MemorySystem*>(self);
  auto* f = new MemoryFile;
  if (std::strcmp(name, kCabinetName) == 0 && mode == MSPACK_SYS_OPEN_READ) {
    f->in = s->cabinet;
  } else if (std::strcmp(name, kOutputName) == 0 && mode == MSPACK_SYS_OPEN_WRITE && s->out) {
    f->out = s->out;
    f->limit = s->out_limit;
  } else {
    delete f;
    return nullptr;
  }
  return reinterpret_cast<mspack_file*>(f);
}

void close_file(mspack_file* file) { delete as_file(file); }

int read_file(mspack_file* file, void* buffer, int bytes) {
  MemoryFile* f = as_file(file);
  if (bytes < 0 || f->out) return -1;
  const size_t n = std::min(static_cast<size_t>(bytes), f->in.size() - f->at);
  if (n > 0) std::memcpy(buffer, f->in.data() + f->at, n);
  f->at += n;
  return static_cast<int>(n);
}

int write_file(mspack_file* file, void* buffer, int bytes) {
  MemoryFile* f = as_file(file);
  if (bytes < 0 || !f->out) return -1;
  if (static_cast<size_t>(bytes) > f->limit - f->out->size()) {
    f->overflow = true;
    return -1;
  }
  if (bytes == 0) return 0;
  const auto* p = static_cast<const uint8_t*>(buffer);
  f->out->insert(f->out->end(), p, p + bytes);
  return bytes;
}

int seek_file(mspack_file* file, off_t offset, int mode) {
  MemoryFile* f = as_file(file);
  if (f->out) return -1;
  int64_t base = mode == MSPACK_SYS_SEEK_START ? 0
                 : mode == MSPACK_SYS_SEEK_CUR ? int64_t(f->at)
                                               : int64_t(f->in.size());
  int64_t to = base + offset;
  if (to < 0 || to > int64_t(f->in.size())) return -1;
  f->at = static_cast<size_t>(to);
  return 0;
}

off_t tell_file(mspack_file* file) { return static_cast<off_t>(as_file(file)->at); }

void message(mspack_file*, const char*, ...) {}
void* alloc(mspack_system*, size_t bytes) { return std::malloc(bytes); }
void release(void* p) { std::free(p); }
void copy(void* src, void* dst, size_t bytes) { std::memmove(dst, src, bytes); }

/* The cabinet open for the run: its decompressor and its file list kept, so that
   each file is found without opening it again; what it inflates is counted as it
   inflates, the bytes skipped to reach a file among them. */
struct Cabinet {
  std::vector<uint8_t> bytes;
  MemorySystem memory;
  mscab_decompressor* d = nullptr;
  mscabd_cabinet* c = nullptr;
  size_t inflated = 0;                      /* in all, skipped and yielded */
  const mscabd_folder* at_folder = nullptr; /* where the last file ended, in its folder */
  size_t at_offset = 0;
  Cabinet() = default;
  Cabinet(const Cabinet&) = delete;
  Cabinet& operator=(const Cabinet&) = delete;
  ~Cabinet() {
    if (d && c) d->close(d, c);
    if (d) mspack_destroy_cab_decompressor(d);
  }
};

Result<std::shared_ptr<Cabinet>> open(std::span<const uint8_t> cabinet) {
  if (cabinet.size() > kMaxGaugeFileBytes) return fail(std::string("the cabinet is larger than 64 MiB"));
  auto cab = std::make_shared<Cabinet>();
  cab->bytes.assign(cabinet.begin(), cabinet.end());
  cab->memory.sys = mspack_system{open_file, close_file, read_file, write_file, seek_file, tell_file,
                                  message,   alloc,      release,   copy,       nullptr};
  cab->memory.cabinet = cab->bytes;
  cab->d = mspack_create_cab_decompressor(&cab->memory.sys);
  if (!cab->d) return fail(std::string("the cabinet reader could not start"));
  cab->c = cab->d->open(cab->d, const_cast<char*>(kCabinetName));
  if (!cab->c)
    return fail("it is not a cabinet the bench reads (error " + std::to_string(cab->d->last_error(cab->d)) +
                ")");
  return cab;
}

Result<std::vector<uint8_t>> extract(Cabinet& cab, std::string_view name) {
  /* a name as the gauge names it, else the same name in a folder of the cabinet */
  mscabd_file* hit = nullptr;
  for (int pass = 0; pass < 2 && !hit; ++pass)
    for (mscabd_file* f = cab.c->files; f && !hit; f = f->next) {
      std::string_view stored = f->filename ? f->filename : "";
      if (pass == 1) {
        size_t slash = stored.find_last_of("\\/");
        if (slash != std::string_view::npos) stored.remove_prefix(slash + 1);
      }
      if (equal_nocase(stored, name)) hit = f;
    }
  if (!hit) return fail(std::string("no such file in the cabinet"));
  /* inflating reaches the file from where the last one ended in the same folder, else
     from the folder's start: all of that counts */
  const size_t from = hit->folder == cab.at_folder && hit->offset >= cab.at_offset ? cab.at_offset : 0;
  const size_t work = size_t(hit->offset) - from + hit->length;
  if (work > kMaxGaugeFileBytes - cab.inflated) return fail(std::string("the cabinet inflates past 64 MiB"));
  cab.inflated += work;
  std::vector<uint8_t> out;
  cab.memory.out = &out;
  cab.memory.out_limit = hit->length;
  const int error = cab.d->extract(cab.d, hit, const_cast<char*>(kOutputName));
  cab.memory.out = nullptr;
  cab.at_folder = hit->folder;
  cab.at_offset = size_t(hit->offset) + hit->length;
  if (error != MSPACK_ERR_OK || out.size() != hit->length) {
    cab.at_folder = nullptr;
    return fail(std::string("it does not inflate (the cabinet is damaged)"));
  }
  return out;
}

}  // namespace

bool cabinets_readable() { return true; }

std::string cabinet_unreadable(std::span<const uint8_t> cabinet) {
  auto cab = open(cabinet);
  return cab ? "" : cab.why();
}

Result<GaugeFiles> open_cabinet(std::span<const uint8_t> cabinet) {
  auto cab = open(cabinet);
  if (!cab) return fail(cab.why());
  std::shared_ptr<Cabinet> held = *cab;
  return GaugeFiles([held](std::string_view name) { return extract(*held, name); });
}

GaugeFiles cabinet_files(std::span<const uint8_t> cabinet) {
  auto files = open_cabinet(cabinet);
  if (files) return *files;
  const std::string why = files.why();
  return [why](std::string_view) -> Result<std::vector<uint8_t>> { return fail(why); };
}

}  // namespace bench::panelcfg
