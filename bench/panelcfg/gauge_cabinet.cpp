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

/* The cabinet open for one look-up and closed after it; each file it yields is
   counted against what the cabinet may inflate to in all. */
struct Cabinet {
  std::vector<uint8_t> bytes;
  size_t inflated = 0;
};

Result<std::vector<uint8_t>> extract(Cabinet& cab, std::string_view name) {
  MemorySystem memory;
  memory.sys = mspack_system{open_file, close_file, read_file, write_file, seek_file, tell_file,
                             message,   alloc,      release,   copy,       nullptr};
  memory.cabinet = cab.bytes;
  std::unique_ptr<mscab_decompressor, void (*)(mscab_decompressor*)> d(
      mspack_create_cab_decompressor(&memory.sys), mspack_destroy_cab_decompressor);
  if (!d) return fail("the cabinet reader could not start");
  mscabd_cabinet* c = d->open(d.get(), const_cast<char*>(kCabinetName));
  if (!c)
    return fail("it is not a cabinet the bench reads (error " + std::to_string(d->last_error(d.get())) + ")");
  auto closed = [&](Result<std::vector<uint8_t>> r) {
    d->close(d.get(), c);
    return r;
  };
  /* a name as the gauge names it, else the same name in a folder of the cabinet */
  mscabd_file* hit = nullptr;
  for (int pass = 0; pass < 2 && !hit; ++pass)
    for (mscabd_file* f = c->files; f && !hit; f = f->next) {
      std::string_view stored = f->filename ? f->filename : "";
      if (pass == 1) {
        size_t slash = stored.find_last_of("\\/");
        if (slash != std::string_view::npos) stored.remove_prefix(slash + 1);
      }
      if (equal_nocase(stored, name)) hit = f;
    }
  if (!hit) return closed(fail("no such file in the cabinet"));
  if (hit->length > kMaxGaugeFileBytes - cab.inflated)
    return closed(fail("the cabinet inflates past 64 MiB"));
  std::vector<uint8_t> out;
  memory.out = &out;
  memory.out_limit = hit->length;
  const int error = d->extract(d.get(), hit, const_cast<char*>(kOutputName));
  if (error != MSPACK_ERR_OK || out.size() != hit->length)
    return closed(fail("it does not inflate (the cabinet is damaged)"));
  cab.inflated += out.size();
  return closed(std::move(out));
}

}  // namespace

bool cabinets_readable() { return true; }

GaugeFiles cabinet_files(std::span<const uint8_t> cabinet) {
  auto cab = std::make_shared<Cabinet>();
  if (cabinet.size() <= kMaxGaugeFileBytes) cab->bytes.assign(cabinet.begin(), cabinet.end());
  const bool too_large = cabinet.size() > kMaxGaugeFileBytes;
  return [cab, too_large](std::string_view name) -> Result<std::vector<uint8_t>> {
    if (too_large) return fail("the cabinet is larger than 64 MiB");
    return extract(*cab, name);
  };
}

}  // namespace bench::panelcfg
