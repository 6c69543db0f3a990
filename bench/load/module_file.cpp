/*
** Loading a module file and reading what it offers.
*/
#include "bench/load/module_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>

#include "bench/base/error.h"
#include "bench/base/result.h"
#include "bench/load/files.h"
#include "bench/load/image_check.h"
#include "bench/load/pe_check.h"
#include "host/bitmap_table.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include "bench/load/elf_check.h"
#endif

namespace bench {

namespace {

#if defined(_WIN32)
// The error mode belongs to the whole process, so the old one is put back straight after the load.
// Without the change a missing library could raise a message box and leave the bench waiting for a
// click.
Result<void*> open_library(const std::string& path) {
  UINT old = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE h = LoadLibraryA(path.c_str());
  SetErrorMode(old);
  if (h == nullptr) return fail("Windows error " + std::to_string(GetLastError()));
  return reinterpret_cast<void*>(h);
}
void* find_symbol(void* handle, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
void close_library(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }
// An identifier arrives packed into the name pointer itself; a resource with a real text name is
// skipped, since bitmaps are keyed by number. Returning TRUE keeps the enumeration going.
BOOL CALLBACK collect_resource_id(HMODULE, LPCSTR, LPSTR name, LONG_PTR param) {
  if (IS_INTRESOURCE(name))
    reinterpret_cast<std::vector<uint32_t>*>(param)->push_back(
        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(name)));
  return TRUE;
}
const char* kModuleBesideBench = "Morvaltine.gau";

/* The memory the loader mapped: the headers and each section with its access. */
ModuleImage image_of(void* handle) {
  ModuleImage image;
  // On Windows a module handle is the address the image is mapped at, so the headers can be read
  // from it and section addresses are offsets to add to it.
  auto* base = static_cast<uint8_t*>(handle);
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  auto b = reinterpret_cast<uintptr_t>(base);
  image.add({b, b + nt->OptionalHeader.SizeOfHeaders, false, false});
  IMAGE_SECTION_HEADER* s = IMAGE_FIRST_SECTION(nt);
  for (unsigned i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++s) {
    uintptr_t begin = b + s->VirtualAddress;
    // A section without a virtual size falls back to its size in the file. With base 0x10000000,
    // address 0x1000 and virtual size 0x234, the range is 0x10001000 to 0x10001234.
    uintptr_t size = s->Misc.VirtualSize != 0 ? s->Misc.VirtualSize : s->SizeOfRawData;
    image.add({begin, begin + size, (s->Characteristics & IMAGE_SCN_MEM_WRITE) != 0,
               (s->Characteristics & IMAGE_SCN_MEM_EXECUTE) != 0});
  }
  return image;
}

/* Wine binds an import the named library lacks to a stub that aborts when called, and
   stops at a descriptor without a name, leaving the rest unbound: so every slot must
   hold what the library gives for its name. Empty when all do. */
std::string unbound_import(void* handle) {
  auto* base = static_cast<uint8_t*>(handle);
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (dir.VirtualAddress == 0) return "";
  // Ends only where both fields are zero, so a descriptor that has slots but no name is still
  // visited rather than taken for the end.
  for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress);
       d->Name != 0 || d->FirstThunk != 0; ++d) {
    const char* dll = reinterpret_cast<const char*>(base + d->Name);
    // Looks up a library that is already loaded and does not load one, so null means the loader
    // left this import out.
    HMODULE library = GetModuleHandleA(dll);
    if (library == nullptr) return "its import of " + printable(dll) + " was not loaded";
    // The two tables run in step: one keeps the name or ordinal asked for, the other holds the
    // address the loader put in for it.
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      const bool by_ordinal = IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal);
      // GetProcAddress takes an ordinal in place of the name pointer, so both kinds of import go
      // through the same comparison.
      const char* function =
          by_ordinal ? MAKEINTRESOURCEA(IMAGE_ORDINAL(names->u1.Ordinal))
                     : reinterpret_cast<const char*>(
                           reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData)->Name);
      FARPROC want = GetProcAddress(library, function);
      if (want == nullptr || reinterpret_cast<uintptr_t>(want) != slots->u1.Function)
        return "its import " +
               (by_ordinal ? "#" + std::to_string(IMAGE_ORDINAL(names->u1.Ordinal)) : printable(function)) +
               " from " + printable(dll) + " is not bound to that library's function";
    }
  }
  return "";
}
#else
// RTLD_NOW resolves functions during the load, so a missing one fails here with a message instead
// of ending the process at its first call. RTLD_LOCAL keeps the module's symbols from serving
// libraries loaded later. The text of dlerror is copied because a later loader call may overwrite
// it.
Result<void*> open_library(const std::string& path) {
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (h == nullptr) return fail(std::string(dlerror()));
  return h;
}
void* find_symbol(void* handle, const char* name) { return dlsym(handle, name); }
void close_library(void* handle) { dlclose(handle); }
const char* kModuleBesideBench = "Morvaltine.so";

/* The memory the loader mapped for the library: its loadable segments, with the
   pages it turned read-only after relocation. */
ModuleImage image_of(void* handle) {
  struct Search {
    uintptr_t base;
    ModuleImage image;
    bool found = false;
  } search{};
  link_map* map = nullptr;
  // On failure the image stays empty; nothing is readable in an empty image, so open refuses the
  // module.
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return {};
  search.base = map->l_addr;
  // Goes through the loaded objects until one has the module's load address. The callback captures
  // nothing, so its state travels through the data pointer, and returning 1 stops the search.
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* s = static_cast<Search*>(data);
        if (info->dlpi_addr != s->base || s->found) return 0;
        s->found = true;
        constexpr uintptr_t kPage = 4096;
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& p = info->dlpi_phdr[i];
          uintptr_t begin = info->dlpi_addr + p.p_vaddr, end = begin + p.p_memsz;
          if (p.p_type == PT_LOAD)
            s->image.add({begin, end, (p.p_flags & PF_W) != 0, (p.p_flags & PF_X) != 0});
          else if (p.p_type == PT_GNU_RELRO)
            s->image.add_read_only(begin & ~(kPage - 1), end & ~(kPage - 1));
        }
        return 1;
      },
      &search);
  return search.image;
}

#endif

/* A gauge module is small; this bounds what is read to check it. */
constexpr size_t kMaxModuleBytes = size_t(64) << 20;

}  // namespace

// The steps go from cheap to trusting: the path, the file's bytes, the system loader, the two
// exported records, their identifiers, then everything they point to. Loading runs the module's
// initialisers, so the byte check has to come before it.
ModuleFile ModuleFile::open(const std::string& path) {
  std::error_code ec;
  if (std::string why = not_a_regular_file(path); !why.empty())
    throw BenchError("cannot open module " + printable(path) + ": " + why);
  {
    // The inner block frees the file's bytes, up to 64 MiB, before the loader maps the module.
    std::string bytes = read_input_file(path, kMaxModuleBytes, "module");
    std::span<const uint8_t> file{reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
#if defined(_WIN32)
    std::string why = pe_problem(file);
#else
    std::string why = elf_problem(file);
#endif
    if (!why.empty()) throw BenchError("cannot load module " + printable(path) + ": " + why);
  }
  /* a relative name without a folder would send the loader searching the system */
  std::string full = std::filesystem::absolute(path, ec).string();
  ModuleFile m;
  m.path_ = path;
  auto handle = open_library(full);
  if (!handle) throw BenchError("cannot load module " + printable(path) + ": " + printable(handle.why()));
  // From here m owns the handle, so any throw below unloads the module through the destructor.
  m.handle_ = *handle;
  m.image_ = image_of(m.handle_);
  m.linkage_ = static_cast<GAUGESLINKAGE*>(find_symbol(m.handle_, "Linkage"));
  m.import_table_ = static_cast<IMPORT_TABLE*>(find_symbol(m.handle_, "ImportTable"));
  const std::string shown = printable(path);
  if (m.linkage_ == nullptr || m.import_table_ == nullptr)
    throw BenchError(shown + " is not a gauge module: it exports no Linkage and ImportTable");
  // Checks just enough to read the identifiers. The full records wait until those match, so that
  // an unrelated library is reported as not a gauge module rather than as a damaged one.
  if (!m.image_.readable(m.linkage_, sizeof(uint32_t)) ||
      !m.image_.readable(m.import_table_, sizeof(uint32_t)))
    throw BenchError(shown + " is not a gauge module: its Linkage or ImportTable lies outside it");
  if (m.linkage_->module_id != kModuleId)
    throw BenchError(shown + " is not a gauge module: its linkage record has identifier " +
                     std::to_string(m.linkage_->module_id));
  if (m.import_table_->panels_id != kImportPanels)
    throw BenchError(shown + " is not a gauge module: its import table does not ask for the panel services");
  if (std::string bad = gauge_records_problem(m.image_, m.linkage_, m.import_table_); !bad.empty())
    throw BenchError(shown + " is not a usable gauge module: " + bad);
#if defined(_WIN32)
  if (std::string bad = unbound_import(m.handle_); !bad.empty())
    throw BenchError(shown + " is not a usable gauge module: " + bad);
#endif
#if !defined(_WIN32)
  // The table is optional: when the symbol is absent the lookup gives null, which the check
  // accepts.
  if (std::string bad = bitmap_table_problem(
          m.image_, static_cast<const MODULE_BITMAP*>(find_symbol(m.handle_, MODULE_BITMAP_TABLE_NAME)));
      !bad.empty())
    throw BenchError(shown + " is not a usable gauge module: " + bad);
#endif
  return m;
}

// Clearing the other's handle leaves one owner, so the module is closed once. The record pointers
// can be copied as they are, because the mapped image does not move.
ModuleFile::ModuleFile(ModuleFile&& other) noexcept
    : path_(std::move(other.path_)),
      handle_(std::exchange(other.handle_, nullptr)),
      linkage_(other.linkage_),
      import_table_(other.import_table_),
      image_(std::move(other.image_)) {}

// Gives up this object's hold on the module. Pointers got from linkage, import_table, gauges or
// import_slot must not be used after this.
ModuleFile::~ModuleFile() {
  if (handle_ != nullptr) close_library(handle_);
}

// The bytes are copied out, so the result stays valid after the module is closed. If an identifier
// comes up twice, the later bytes replace the earlier ones.
std::map<uint32_t, std::vector<uint8_t>> ModuleFile::bitmaps() const {
  std::map<uint32_t, std::vector<uint8_t>> out;
#if defined(_WIN32)
  std::vector<uint32_t> ids;
  HMODULE h = static_cast<HMODULE>(handle_);
  EnumResourceNamesA(h, MAKEINTRESOURCEA(2), collect_resource_id, reinterpret_cast<LONG_PTR>(&ids));
  for (uint32_t id : ids) {
    // Asks for one language; an identifier that has no bitmap in it is left out of the result.
    HRSRC res = FindResourceExA(h, MAKEINTRESOURCEA(2), MAKEINTRESOURCEA(id), kBitmapLanguage);
    if (res == nullptr) continue;
    HGLOBAL data = LoadResource(h, res);
    DWORD size = SizeofResource(h, res);
    const uint8_t* bytes = static_cast<const uint8_t*>(LockResource(data));
    if (bytes != nullptr) out[id].assign(bytes, bytes + size);
  }
#else
  auto* table = static_cast<const MODULE_BITMAP*>(find_symbol(handle_, MODULE_BITMAP_TABLE_NAME));
  // Relies on open having found the end of the table and checked the range of each bitmap; a
  // module without a table gives an empty map.
  for (size_t i = 0; table != nullptr && table[i].id != 0 && i < 4096; ++i)
    out[table[i].id].assign(table[i].dib, table[i].dib + table[i].size);
#endif
  return out;
}

// Returns the address of the slot, not the function in it, so that a caller can put another
// function there.
void** ModuleFile::import_slot(std::string_view dll, std::string_view function) const {
#if defined(_WIN32)
  auto* base = static_cast<uint8_t*>(handle_);
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (dir.VirtualAddress == 0) return nullptr;
  for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name != 0; ++d) {
    // Library names are compared without regard to case, as Windows does; function names below
    // must match exactly. The string copy supplies the terminator that a string_view may lack.
    if (_stricmp(reinterpret_cast<const char*>(base + d->Name), std::string(dll).c_str()) != 0) continue;
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(
        base + (d->OriginalFirstThunk ? d->OriginalFirstThunk : d->FirstThunk));
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      // An import by ordinal carries no name to compare, so it cannot be found here.
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      auto* by_name = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (function == reinterpret_cast<const char*>(by_name->Name))
        return reinterpret_cast<void**>(&slots->u1.Function);
    }
  }
  return nullptr;
#else
  (void)dll;
  (void)function;
  return nullptr;
#endif
}

std::string default_module_path(const char* argv0) {
  std::filesystem::path self;
#if defined(_WIN32)
  char buffer[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
  // A result of 0 is a failure and one of MAX_PATH a path cut short; both fall back to argv0.
  self = (n > 0 && n < MAX_PATH) ? std::filesystem::path(buffer) : std::filesystem::path(argv0);
#else
  std::error_code ec;
  self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) self = argv0;
#endif
  // A bench at /opt/b/bench gives /opt/b/Morvaltine.so. If argv0 was used and has no folder, the
  // result is the bare file name, relative to the current folder.
  return (self.parent_path() / kModuleBesideBench).string();
}

}  // namespace bench
