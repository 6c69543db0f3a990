/*
** The PE checks: headers, sections and directories read at their file offsets with
** every offset, size and count checked before it is used.
*/
#include "bench/load/pe_check.h"

#include <optional>
#include <vector>

namespace bench {

namespace {

/* Limits far beyond any gauge module, each so that a damaged count cannot make a
   walk of the loader (or of this check) unbounded. */
constexpr uint32_t kMaxImageBytes = 64u << 20;
constexpr unsigned kMaxSections = 96; /* the format's own limit */
constexpr unsigned kMaxDirectories = 16;
constexpr unsigned kMaxImports = 64;  /* libraries */
constexpr unsigned kMaxThunks = 4096; /* functions of one library */
constexpr unsigned kMaxExports = 4096;
constexpr unsigned kMaxResourceEntries = 4096;
constexpr unsigned kMaxNameBytes = 512;

constexpr uint16_t kMachineI386 = 0x14C;
constexpr uint16_t kPe32 = 0x10B;
constexpr uint16_t kDll = 0x2000, kExecutable = 0x0002;
constexpr uint32_t kSectionExecute = 0x20000000, kSectionRead = 0x40000000;
enum Directory { kExport = 0, kImport = 1, kResource = 2, kSecurity = 4, kBaseReloc = 5 };

struct Section {
  uint32_t vaddr, vsize, raw_offset, raw_size, flags;
};

class PeCheck {
 public:
  explicit PeCheck(std::span<const uint8_t> file) : f_(file) {}
  std::string run();

 private:
  bool within(uint64_t offset, uint64_t length) const {
    return offset <= f_.size() && length <= f_.size() - offset;
  }
  /* only after within() or file_at(), so the offset fits the file's size type */
  uint8_t byte(uint64_t o) const { return f_[static_cast<size_t>(o)]; }
  uint16_t u16(uint64_t o) const { return static_cast<uint16_t>(byte(o) | byte(o + 1) << 8); }
  uint32_t u32(uint64_t o) const { return u16(o) | static_cast<uint32_t>(u16(o + 2)) << 16; }
  /* The file offset of [rva, rva + length) where one section holds it in the file. */
  std::optional<uint64_t> file_at(uint64_t rva, uint64_t length) const {
    if (rva + length <= headers_ && rva + length >= rva) return rva;
    for (const Section& s : sections_)
      if (rva >= s.vaddr && rva - s.vaddr <= s.raw_size && length <= s.raw_size - (rva - s.vaddr))
        return s.raw_offset + (rva - s.vaddr);
    return std::nullopt;
  }
  /* A terminated string at rva, inside the file. */
  bool string_at(uint64_t rva) const {
    for (uint64_t i = 0; i < kMaxNameBytes; ++i) {
      auto o = file_at(rva + i, 1);
      if (!o) return false;
      if (byte(*o) == 0) return true;
    }
    return false;
  }
  std::string exports(uint32_t rva, uint32_t size);
  std::string imports(uint32_t rva);
  std::string resources(uint32_t base, uint32_t size, uint32_t offset, int depth, unsigned& visited);
  std::string relocations(uint32_t rva, uint32_t size);

  std::span<const uint8_t> f_;
  std::vector<Section> sections_;
  uint32_t image_size_ = 0, headers_ = 0;
};

std::string PeCheck::run() {
  if (!within(0, 64) || f_[0] != 'M' || f_[1] != 'Z') return "not a Windows library (no MZ header)";
  const uint32_t nt = u32(0x3C);
  if (!within(nt, 24) || u32(nt) != 0x00004550) return "not a Windows library (no PE header)";
  const uint16_t machine = u16(nt + 4), nsections = u16(nt + 6), optional_size = u16(nt + 20),
                 characteristics = u16(nt + 22);
  if (machine != kMachineI386) return "a PE file for another processor than 32-bit x86";
  if ((characteristics & (kDll | kExecutable)) != (kDll | kExecutable))
    return "a PE file but not a library (a program), so it is not a gauge module";
  const uint64_t opt = nt + 24;
  if (optional_size < 96 || !within(opt, optional_size) || u16(opt) != kPe32)
    return "its optional header is cut short or not that of a 32-bit library";
  const uint32_t entry = u32(opt + 16), image_base = u32(opt + 28), section_align = u32(opt + 32),
                 file_align = u32(opt + 36);
  image_size_ = u32(opt + 56);
  headers_ = u32(opt + 60);
  const uint32_t ndirs = u32(opt + 92);
  auto pow2 = [](uint32_t v) { return v != 0 && (v & (v - 1)) == 0; };
  if (!pow2(section_align) || !pow2(file_align) || file_align > section_align || image_base % 0x10000 != 0 ||
      image_size_ == 0 || image_size_ > kMaxImageBytes || headers_ > image_size_ || headers_ > f_.size())
    return "its optional header gives sizes or alignments no library has";
  if (ndirs > kMaxDirectories || optional_size != 96 + 8 * ndirs) return "its data directories are malformed";
  const uint64_t table = opt + optional_size;
  if (nsections == 0 || nsections > kMaxSections || !within(table, uint64_t(nsections) * 40) ||
      table + uint64_t(nsections) * 40 > headers_)
    return "its section table lies past its headers or the end of the file";
  uint64_t next = headers_;
  for (unsigned i = 0; i < nsections; ++i) {
    const uint64_t s = table + uint64_t(i) * 40;
    Section sec{u32(s + 12), u32(s + 8), u32(s + 20), u32(s + 16), u32(s + 36)};
    const uint64_t span = std::max(sec.vsize, sec.raw_size);
    /* the loader maps raw data from the file-alignment boundary at or below its
       pointer, so a pointer off that boundary is read elsewhere than it says */
    if (sec.vaddr < next || sec.vaddr % section_align != 0 || sec.vaddr + span > image_size_ ||
        (sec.raw_size != 0 && (!within(sec.raw_offset, sec.raw_size) || sec.raw_offset % file_align != 0)))
      return "section " + std::to_string(i + 1) + " lies outside the image or the file, or overlaps another";
    /* a section the module cannot read faults its first touch */
    if (!(sec.flags & kSectionRead))
      return "section " + std::to_string(i + 1) + " is mapped without read access";
    next = sec.vaddr + span;
    sections_.push_back(sec);
  }
  if (entry != 0) {
    bool in_code = false;
    for (const Section& s : sections_)
      in_code |=
          entry >= s.vaddr && entry < s.vaddr + std::max(s.vsize, s.raw_size) && (s.flags & kSectionExecute);
    if (!in_code) return "its entry point lies outside its code";
  }
  for (unsigned d = 0; d < ndirs; ++d) {
    const uint32_t rva = u32(opt + 96 + 8 * d), size = u32(opt + 100 + 8 * d);
    if (rva == 0 && size == 0) continue;
    if (d == kSecurity) { /* a file offset, not an address, and never mapped */
      if (!within(rva, size)) return "its certificate table lies past the end of the file";
      continue;
    }
    if (!file_at(rva, size)) return "data directory " + std::to_string(d) + " lies outside its sections";
    std::string why;
    unsigned visited = 0;
    if (d == kExport) why = exports(rva, size);
    if (d == kImport) why = imports(rva);
    if (d == kResource) why = resources(rva, size, 0, 0, visited);
    if (d == kBaseReloc) why = relocations(rva, size);
    if (!why.empty()) return why;
  }
  return "";
}

std::string PeCheck::exports(uint32_t rva, uint32_t size) {
  auto e = file_at(rva, 40);
  if (!e || size < 40) return "its export directory is cut short";
  const uint32_t name = u32(*e + 12), nfunctions = u32(*e + 20), nnames = u32(*e + 24),
                 functions = u32(*e + 28), names = u32(*e + 32), ordinals = u32(*e + 36);
  if (nfunctions > kMaxExports || nnames > nfunctions || !string_at(name))
    return "its export directory is malformed";
  auto f = file_at(functions, uint64_t(nfunctions) * 4), n = file_at(names, uint64_t(nnames) * 4),
       o = file_at(ordinals, uint64_t(nnames) * 2);
  if (!f || (nnames && (!n || !o))) return "its export tables lie outside its sections";
  for (uint32_t i = 0; i < nfunctions; ++i) {
    const uint32_t target = u32(*f + 4 * i);
    const bool forwarder = target >= rva && target < rva + size;
    if (target >= image_size_ || (forwarder && !string_at(target)))
      return "export " + std::to_string(i) + " points outside the image";
  }
  for (uint32_t i = 0; i < nnames; ++i)
    if (!string_at(u32(*n + 4 * i)) || u16(*o + 2 * i) >= nfunctions)
      return "the name or ordinal of export " + std::to_string(i) + " is malformed";
  return "";
}

std::string PeCheck::imports(uint32_t rva) {
  for (unsigned i = 0;; ++i) {
    auto d = file_at(rva + uint64_t(i) * 20, 20);
    if (!d || i == kMaxImports) return "its import descriptors run out of their section or have no end";
    const uint32_t lookup = u32(*d), name = u32(*d + 12), slots = u32(*d + 16);
    if (lookup == 0 && name == 0 && slots == 0) return "";
    /* a descriptor without a name ends the loader's walk; without its table of names
       the bench cannot tell what each slot should hold */
    if (!string_at(name) || name == 0 || slots == 0 || lookup == 0)
      return "import " + std::to_string(i) + " is malformed";
    /* the loader binds a slot for each name, so the two tables are as long */
    unsigned counts[2] = {0, 0};
    for (int which = 0; which < 2; ++which) {
      const uint32_t table = which == 0 ? lookup : slots;
      for (unsigned& k = counts[which];; ++k) {
        auto t = file_at(table + uint64_t(k) * 4, 4);
        if (!t || k == kMaxThunks) return "the functions of import " + std::to_string(i) + " have no end";
        const uint32_t thunk = u32(*t);
        if (thunk == 0) break;
        if (which == 0 && !(thunk & 0x80000000u) && !string_at(uint64_t(thunk) + 2))
          return "a function name of import " + std::to_string(i) + " lies outside its sections";
      }
    }
    if (counts[0] != counts[1])
      return "import " + std::to_string(i) + " names " + std::to_string(counts[0]) + " functions for " +
             std::to_string(counts[1]) + " slots";
  }
}

/* The resource tree: directories of entries, each a subdirectory or a data entry,
   every offset inside the resource directory; three levels (type, name, language). */
std::string PeCheck::resources(uint32_t base, uint32_t size, uint32_t offset, int depth, unsigned& visited) {
  auto dir = file_at(uint64_t(base) + offset, 16);
  if (!dir || offset > size || size - offset < 16 || depth > 2) return "its resource tree is malformed";
  const uint32_t count = uint32_t(u16(*dir + 12)) + u16(*dir + 14);
  if (uint64_t(offset) + 16 + uint64_t(count) * 8 > size)
    return "its resource tree runs out of its directory";
  for (uint32_t i = 0; i < count; ++i) {
    if (++visited > kMaxResourceEntries) return "its resource tree is too large";
    const uint64_t e = *dir + 16 + uint64_t(i) * 8;
    const uint32_t name = u32(e), target = u32(e + 4);
    if (name & 0x80000000u) {
      auto n = file_at(uint64_t(base) + (name & 0x7FFFFFFFu), 2);
      if (!n || !file_at(uint64_t(base) + (name & 0x7FFFFFFFu), 2 + uint64_t(u16(*n)) * 2))
        return "a resource name lies outside the resource directory";
    }
    if (target & 0x80000000u) {
      if (std::string why = resources(base, size, target & 0x7FFFFFFFu, depth + 1, visited); !why.empty())
        return why;
      continue;
    }
    auto data = file_at(uint64_t(base) + target, 16);
    if (depth != 2 || !data || target > size || size - target < 16 || !file_at(u32(*data), u32(*data + 4)))
      return "a resource's data lies outside the image";
  }
  return "";
}

std::string PeCheck::relocations(uint32_t rva, uint32_t size) {
  auto r = file_at(rva, size);
  for (uint64_t at = 0; at < size;) {
    if (size - at < 8) return "its base relocations are cut short";
    const uint32_t page = u32(*r + at), block = u32(*r + at + 4);
    if (block < 8 || block % 2 != 0 || block > size - at) return "its base relocations are malformed";
    for (uint64_t k = 8; k < block; k += 2) {
      const uint16_t entry = u16(*r + at + k);
      const unsigned type = entry >> 12;
      /* 0 pads a block; 3 adds the load offset to a 32-bit address */
      if (type != 0 && (type != 3 || uint64_t(page) + (entry & 0xFFF) + 4 > image_size_))
        return "a base relocation is of an unknown type or lies outside the image";
    }
    at += block;
  }
  return "";
}

}  // namespace

std::string pe_problem(std::span<const uint8_t> file) { return PeCheck(file).run(); }

}  // namespace bench
