/*
** The ELF checks: every table the loader walks, found through the segments as the
** loader maps them, inside the file, of a consistent size, and every walk bounded.
*/
#include "bench/load/elf_check.h"

#include <elf.h>
#include <link.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

namespace bench {

namespace {

using Ehdr = ElfW(Ehdr);
using Phdr = ElfW(Phdr);
using Dyn = ElfW(Dyn);
using Sym = ElfW(Sym);
using Addr = ElfW(Addr);
using Half = ElfW(Half);
#if defined(__x86_64__)
using Rel = ElfW(Rela);
constexpr bool kRela = true;
constexpr Half kMachine = EM_X86_64;
uint32_t rel_type(const Rel& r) { return ELF64_R_TYPE(r.r_info); }
uint64_t rel_sym(const Rel& r) { return ELF64_R_SYM(r.r_info); }
/* what a shared library may ask of the loader; COPY and IRELATIVE (code the loader
   calls) are for programs and resolvers, which no gauge has */
bool known_type(uint32_t t, bool tls) {
  switch (t) {
    case R_X86_64_NONE:
    case R_X86_64_64:
    case R_X86_64_GLOB_DAT:
    case R_X86_64_JUMP_SLOT:
    case R_X86_64_RELATIVE: return true;
    case R_X86_64_DTPMOD64:
    case R_X86_64_DTPOFF64:
    case R_X86_64_TPOFF64: return tls;
    default: return false;
  }
}
constexpr uint32_t kRelative = R_X86_64_RELATIVE;
constexpr uint32_t kJumpSlot = R_X86_64_JUMP_SLOT;
constexpr uint32_t kGlobData = R_X86_64_GLOB_DAT;
/* the value a relative relocation gives its slot, the module's base aside */
uint64_t relative_value(const Rel& r, uint64_t) { return static_cast<uint64_t>(r.r_addend); }
#elif defined(__i386__)
using Rel = ElfW(Rel);
constexpr bool kRela = false;
constexpr Half kMachine = EM_386;
uint32_t rel_type(const Rel& r) { return ELF32_R_TYPE(r.r_info); }
uint64_t rel_sym(const Rel& r) { return ELF32_R_SYM(r.r_info); }
bool known_type(uint32_t t, bool tls) {
  switch (t) {
    case R_386_NONE:
    case R_386_32:
    case R_386_GLOB_DAT:
    case R_386_JMP_SLOT:
    case R_386_RELATIVE: return true;
    case R_386_TLS_DTPMOD32:
    case R_386_TLS_DTPOFF32:
    case R_386_TLS_TPOFF: return tls;
    default: return false;
  }
}
constexpr uint32_t kRelative = R_386_RELATIVE;
constexpr uint32_t kJumpSlot = R_386_JMP_SLOT;
constexpr uint32_t kGlobData = R_386_GLOB_DAT;
uint64_t relative_value(const Rel&, uint64_t in_file) { return in_file; }
#else
#error "the ELF checks know the relocations of x86-64 and i386"
#endif
constexpr uint32_t kRelTag = kRela ? DT_RELA : DT_REL;
constexpr uint32_t kRelSizeTag = kRela ? DT_RELASZ : DT_RELSZ;
constexpr uint32_t kRelEntTag = kRela ? DT_RELAENT : DT_RELENT;

/* Limits far beyond any gauge module, each so that a damaged count cannot make a
   walk or an allocation of the loader (or of this check) unbounded. */
constexpr unsigned kMaxProgramHeaders = 64; /* a library has about ten */
constexpr uint64_t kMaxImageBytes = uint64_t(1) << 30;
constexpr size_t kMaxDynamicEntries = 512;
constexpr size_t kMaxNeeded = 64;
constexpr uint64_t kMaxSymbols = 1 << 20;
constexpr unsigned kMaxVersionEntries = 256;
constexpr unsigned kMaxSections = 256; /* a library has about thirty */
constexpr uint64_t kPage = 4096;       /* the loader protects relro in whole pages */

struct Segment {
  uint64_t vaddr, memsz, offset, filesz;
  uint32_t flags;
};

class ElfCheck {
 public:
  explicit ElfCheck(std::span<const uint8_t> file) : f_(file) {}
  std::string run();

 private:
  bool within(uint64_t offset, uint64_t length) const {
    return offset <= f_.size() && length <= f_.size() - offset;
  }
  template <class T>
  T at(uint64_t offset) const { /* only after within() */
    T v;
    std::memcpy(&v, f_.data() + offset, sizeof v);
    return v;
  }
  /* The file offset of [vaddr, vaddr + length) where one segment maps it from the file. */
  std::optional<uint64_t> file_at(uint64_t vaddr, uint64_t length) const {
    for (const Segment& s : loads_)
      if (vaddr >= s.vaddr && vaddr - s.vaddr <= s.filesz && length <= s.filesz - (vaddr - s.vaddr))
        return s.offset + (vaddr - s.vaddr);
    return std::nullopt;
  }
  /* Whether [vaddr, vaddr + length) lies in one segment's memory with these flags. */
  bool mapped(uint64_t vaddr, uint64_t length, uint32_t flags) const {
    for (const Segment& s : loads_)
      if (vaddr >= s.vaddr && vaddr - s.vaddr <= s.memsz && length <= s.memsz - (vaddr - s.vaddr))
        return (s.flags & flags) == flags;
    return false;
  }
  /* MZ, and at the offset the MZ header gives, the PE signature */
  bool windows_module() const {
    constexpr uint64_t kPeOffsetAt = 0x3C;
    if (!within(0, kPeOffsetAt + 4) || f_[0] != 'M' || f_[1] != 'Z') return false;
    const uint64_t pe = at<uint32_t>(kPeOffsetAt);
    return within(pe, 4) && std::memcmp(f_.data() + pe, "PE\0\0", 4) == 0;
  }
  std::string program_headers(const Ehdr& eh);
  std::string dynamic_section();
  std::string hash_tables();
  std::string symbols();
  std::string relocations();
  std::string sections();
  std::string symbol_problem(const Rel& r) const;
  bool starts_code_section(uint64_t vaddr) const;
  std::string versions();
  std::string init_and_fini();
  bool string_at(uint64_t offset) const { return offset < strsz_; }
  std::string_view string(uint64_t offset) const {
    return reinterpret_cast<const char*>(f_.data() + strtab_ + offset);
  }

  std::span<const uint8_t> f_;
  std::vector<Segment> loads_;
  std::optional<Segment> dynamic_, relro_;
  bool tls_ = false;
  std::map<int64_t, uint64_t> dyn_; /* tag → value, every tag but DT_NEEDED once */
  std::vector<uint64_t> needed_;
  uint64_t strtab_ = 0, strsz_ = 0, symtab_ = 0, nsyms_ = 0;
  std::map<uint64_t, Rel> relocated_;
  std::vector<ElfW(Shdr)> sections_;
  /* the allocated ones, where the file keeps them */ /* target address → its relocation */
};

std::string ElfCheck::run() {
  Ehdr eh{};
  if (windows_module())
    return "a Windows module (a PE file), which the native bench does not load itself; to watch a .gau, "
           "serve --watch the .gau, which runs it in the Windows bench under Wine";
  if (f_.size() < sizeof eh || std::memcmp(f_.data(), ELFMAG, SELFMAG) != 0)
    return "not an ELF shared library, nor a Windows module (it has no MZ and PE signature)";
  eh = at<Ehdr>(0);
  const unsigned char own_class = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
  if (eh.e_ident[EI_CLASS] != own_class)
    return sizeof(void*) == 8 ? "a 32-bit ELF file; this bench loads 64-bit modules"
                              : "a 64-bit ELF file; this bench loads 32-bit modules";
  if (eh.e_type != ET_DYN) return "an ELF file but not a shared library";
  if (eh.e_ident[EI_DATA] != ELFDATA2LSB || eh.e_ident[EI_VERSION] != EV_CURRENT ||
      eh.e_version != EV_CURRENT || eh.e_machine != kMachine || eh.e_ehsize != sizeof(Ehdr))
    return "its ELF header is not that of a library for this machine";
  if (std::string why = program_headers(eh); !why.empty()) return why;
  if (eh.e_shoff != 0 && !within(eh.e_shoff, uint64_t(eh.e_shnum) * eh.e_shentsize))
    return "its section headers lie past the end of the file (" + std::to_string(f_.size()) +
           " bytes): the file is cut short";
  for (auto step :
       {&ElfCheck::sections, &ElfCheck::dynamic_section, &ElfCheck::hash_tables, &ElfCheck::symbols,
        &ElfCheck::relocations, &ElfCheck::versions, &ElfCheck::init_and_fini})
    if (std::string why = (this->*step)(); !why.empty()) return why;
  return "";
}

std::string ElfCheck::program_headers(const Ehdr& eh) {
  const std::string cut =
      " past the end of the file (" + std::to_string(f_.size()) + " bytes): the file is cut short";
  if (eh.e_phentsize != sizeof(Phdr) || eh.e_phnum == 0 ||
      !within(eh.e_phoff, uint64_t(eh.e_phnum) * sizeof(Phdr)))
    return "its program headers lie" + cut;
  if (eh.e_phnum > kMaxProgramHeaders) return "it has " + std::to_string(eh.e_phnum) + " program headers";
  std::vector<Phdr> ph(eh.e_phnum);
  for (unsigned i = 0; i < eh.e_phnum; ++i) ph[i] = at<Phdr>(eh.e_phoff + uint64_t(i) * sizeof(Phdr));
  for (const Phdr& p : ph)
    if ((p.p_type == PT_LOAD || p.p_type == PT_DYNAMIC) && !within(p.p_offset, p.p_filesz))
      return "a segment lies" + cut;
  for (const Phdr& p : ph) {
    const bool pow2 = p.p_align == 0 || (p.p_align & (p.p_align - 1)) == 0;
    if (p.p_type == PT_LOAD) {
      if (!pow2 || (p.p_align > 1 && (p.p_vaddr - p.p_offset) % p.p_align != 0) || p.p_filesz > p.p_memsz ||
          p.p_memsz > kMaxImageBytes || !(p.p_flags & PF_R) ||
          (p.p_flags & ~uint32_t(PF_R | PF_W | PF_X)) != 0 ||
          (!loads_.empty() && p.p_vaddr < loads_.back().vaddr + loads_.back().memsz))
        return "its loadable segments are out of order, overlap or disagree with their sizes";
      loads_.push_back({p.p_vaddr, p.p_memsz, p.p_offset, p.p_filesz, p.p_flags});
    } else if (p.p_type == PT_DYNAMIC) {
      if (dynamic_) return "it has two dynamic sections";
      dynamic_ = Segment{p.p_vaddr, p.p_memsz, p.p_offset, p.p_filesz, p.p_flags};
    } else if (p.p_type == PT_GNU_RELRO) {
      if (relro_) return "it has two read-only-after-relocation segments";
      relro_ = Segment{p.p_vaddr, p.p_memsz, p.p_offset, p.p_filesz, p.p_flags};
    } else if (p.p_type == PT_TLS) {
      if (tls_ || !pow2 || p.p_filesz > p.p_memsz || p.p_memsz > kMaxImageBytes ||
          !within(p.p_offset, p.p_filesz))
        return "its thread-local segment is malformed";
      tls_ = true;
    }
  }
  if (loads_.empty()) return "it has no loadable segment";
  if (loads_.back().vaddr + loads_.back().memsz - loads_.front().vaddr > kMaxImageBytes)
    return "its segments span more than 1 GiB";
  /* the notes and the unwinding table are read in memory, where the loads put them */
  for (const Phdr& p : ph)
    if ((p.p_type == PT_NOTE || p.p_type == PT_GNU_PROPERTY || p.p_type == PT_GNU_EH_FRAME) &&
        !file_at(p.p_vaddr, p.p_memsz))
      return "a note or unwinding segment lies outside what the file maps";
  if (!dynamic_) return "it has no dynamic section";
  if (relro_) {
    /* the linker ends relro on a page, so that whole pages turn read-only and the
       data after it stays writable */
    const uint64_t end = relro_->vaddr + relro_->memsz;
    if (!mapped(relro_->vaddr, relro_->memsz, PF_W | PF_R) || end % kPage != 0)
      return "its read-only-after-relocation segment does not end on a page of a writable segment";
  }
  return "";
}

std::string ElfCheck::dynamic_section() {
  auto off = file_at(dynamic_->vaddr, dynamic_->memsz);
  if (!off || dynamic_->memsz < sizeof(Dyn) || !mapped(dynamic_->vaddr, dynamic_->memsz, PF_R))
    return "its dynamic section lies outside what the file maps";
  const size_t count = std::min<uint64_t>(dynamic_->memsz / sizeof(Dyn), kMaxDynamicEntries);
  bool ended = false;
  for (size_t i = 0; i < count && !ended; ++i) {
    Dyn d = at<Dyn>(*off + i * sizeof(Dyn));
    if (d.d_tag == DT_NULL)
      ended = true;
    else if (d.d_tag == DT_NEEDED)
      needed_.push_back(d.d_un.d_val);
    else if (!dyn_.emplace(d.d_tag, d.d_un.d_val).second)
      return "its dynamic section gives entry " + std::to_string(d.d_tag) + " twice";
  }
  if (!ended) return "its dynamic section has no end";
  if (needed_.size() > kMaxNeeded) return "it needs " + std::to_string(needed_.size()) + " libraries";
  auto has = [&](int64_t tag) { return dyn_.count(tag) != 0; };
  if (!has(DT_STRTAB) || !has(DT_STRSZ) || !has(DT_SYMTAB))
    return "its dynamic section lacks its string or symbol table";
  /* the loader reads one of a pair without asking for the other */
  for (auto [a, b] : {std::pair{int64_t(kRelTag), int64_t(kRelSizeTag)},
                      {kRelTag, kRelEntTag},
                      {DT_JMPREL, DT_PLTRELSZ},
                      {DT_JMPREL, DT_PLTREL},
                      {DT_INIT_ARRAY, DT_INIT_ARRAYSZ},
                      {DT_FINI_ARRAY, DT_FINI_ARRAYSZ},
                      {DT_VERNEED, DT_VERNEEDNUM},
                      {DT_VERDEF, DT_VERDEFNUM}})
    if (has(a) != has(b))
      return "its dynamic section gives entry " + std::to_string(has(a) ? a : b) + " without " +
             std::to_string(has(a) ? b : a);
  if (has(kRela ? DT_RELACOUNT : DT_RELCOUNT) && !has(kRelTag))
    return "its dynamic section counts relocations it does not give";
  if (has(DT_TEXTREL) || (has(DT_FLAGS) && (dyn_[DT_FLAGS] & DF_TEXTREL)))
    return "it relocates its own code (text relocations)";
  if (has(DT_SYMENT) && dyn_[DT_SYMENT] != sizeof(Sym))
    return "its symbol entries are not " + std::to_string(sizeof(Sym)) + " bytes";
  auto str = file_at(dyn_[DT_STRTAB], dyn_[DT_STRSZ]);
  if (!str || dyn_[DT_STRSZ] == 0 || f_[*str + dyn_[DT_STRSZ] - 1] != 0)
    return "its string table lies outside the file or is not terminated";
  strtab_ = *str;
  strsz_ = dyn_[DT_STRSZ];
  for (uint64_t n : needed_)
    if (!string_at(n)) return "a library it needs is named outside its string table";
  for (int64_t tag : {DT_SONAME, DT_RPATH, DT_RUNPATH, DT_AUXILIARY, DT_FILTER})
    if (has(tag) && !string_at(dyn_[tag]))
      return "a name in its dynamic section lies outside its string table";
  return "";
}

std::string ElfCheck::hash_tables() {
  const bool gnu = dyn_.count(DT_GNU_HASH) != 0, sysv = dyn_.count(DT_HASH) != 0;
  if (!gnu && !sysv) return "it has no symbol hash table";
  uint64_t gnu_count = 0, sysv_count = 0;
  if (sysv) {
    auto h = file_at(dyn_[DT_HASH], 8);
    if (!h) return "its hash table lies outside the file";
    const uint32_t nbucket = at<uint32_t>(*h), nchain = at<uint32_t>(*h + 4);
    auto all = file_at(dyn_[DT_HASH], 8 + (uint64_t(nbucket) + nchain) * 4);
    if (!all || nbucket == 0 || nchain > kMaxSymbols)
      return "its hash table lies outside the file or is empty";
    /* every chain ends, and no symbol is on two: a cycle would hang every lookup */
    std::vector<bool> seen(nchain, false);
    for (uint32_t b = 0; b < nbucket; ++b)
      for (uint32_t i = at<uint32_t>(*all + 8 + uint64_t(b) * 4); i != 0;
           i = at<uint32_t>(*all + 8 + (uint64_t(nbucket) + i) * 4)) {
        if (i >= nchain || seen[i]) return "its hash table's chains run out of the table or loop";
        seen[i] = true;
      }
    sysv_count = nchain;
  }
  if (gnu) {
    auto h = file_at(dyn_[DT_GNU_HASH], 16);
    if (!h) return "its GNU hash table lies outside the file";
    const uint32_t nbuckets = at<uint32_t>(*h), symoffset = at<uint32_t>(*h + 4),
                   bloom = at<uint32_t>(*h + 8), shift = at<uint32_t>(*h + 12);
    const uint64_t buckets = *h + 16 + uint64_t(bloom) * sizeof(Addr);
    if (nbuckets == 0 || bloom == 0 || (bloom & (bloom - 1)) != 0 || shift >= 32 || symoffset > kMaxSymbols ||
        !file_at(dyn_[DT_GNU_HASH], 16 + uint64_t(bloom) * sizeof(Addr) + uint64_t(nbuckets) * 4))
      return "its GNU hash table is malformed or lies outside the file";
    gnu_count = symoffset;
    const uint64_t chains = buckets + uint64_t(nbuckets) * 4;
    for (uint32_t b = 0; b < nbuckets; ++b) {
      uint32_t first = at<uint32_t>(buckets + uint64_t(b) * 4);
      if (first == 0) continue;
      if (first < symoffset) return "its GNU hash table's buckets point below its symbols";
      for (uint64_t i = first;; ++i) {
        if (i - symoffset >= kMaxSymbols || !within(chains + (i - symoffset) * 4, 4))
          return "its GNU hash table's chains run out of the file";
        gnu_count = std::max(gnu_count, i + 1);
        if (at<uint32_t>(chains + (i - symoffset) * 4) & 1) break;
      }
    }
  }
  nsyms_ = std::max(gnu_count, sysv_count);
  return "";
}

std::string ElfCheck::symbols() {
  auto syms = file_at(dyn_[DT_SYMTAB], nsyms_ * sizeof(Sym));
  if (!syms) return "its symbol table lies outside the file";
  symtab_ = *syms;
  for (uint64_t i = 0; i < nsyms_; ++i) {
    Sym s = at<Sym>(symtab_ + i * sizeof(Sym));
    const unsigned type = ELF64_ST_TYPE(s.st_info), bind = ELF64_ST_BIND(s.st_info);
    if (!string_at(s.st_name)) return "symbol " + std::to_string(i) + " is named outside the string table";
    /* an indirect function is code the loader itself calls while it binds */
    if (type == STT_GNU_IFUNC || type > STT_TLS || (type == STT_TLS && !tls_))
      return "symbol " + std::to_string(i) + " is of a kind no gauge module has";
    if (bind != STB_LOCAL && bind != STB_GLOBAL && bind != STB_WEAK)
      return "symbol " + std::to_string(i) + " has an unknown binding";
  }
  return "";
}

std::string ElfCheck::relocations() {
  if (dyn_.count(DT_JMPREL) &&
      (!dyn_.count(DT_PLTREL) || dyn_[DT_PLTREL] != kRelTag || !dyn_.count(DT_PLTRELSZ)))
    return "its procedure linkage relocations are of the wrong form";
  if (dyn_.count(kRelTag) &&
      (!dyn_.count(kRelEntTag) || dyn_[kRelEntTag] != sizeof(Rel) || !dyn_.count(kRelSizeTag)))
    return "its relocation entries are not " + std::to_string(sizeof(Rel)) + " bytes";
  if (dyn_.count(DT_RELR) || dyn_.count(kRela ? DT_REL : DT_RELA))
    return "it uses a relocation form this bench does not check";
  for (auto [table, size] : {std::pair{int64_t(kRelTag), int64_t(kRelSizeTag)}, {DT_JMPREL, DT_PLTRELSZ}}) {
    if (!dyn_.count(table)) continue;
    const uint64_t bytes = dyn_[size];
    auto off = file_at(dyn_[table], bytes);
    if (!off || bytes % sizeof(Rel) != 0) return "its relocations lie outside the file";
    const int64_t count_tag = kRela ? DT_RELACOUNT : DT_RELCOUNT;
    const uint64_t relative_count = dyn_.count(count_tag) ? dyn_[count_tag] : 0;
    if (table == kRelTag && relative_count > bytes / sizeof(Rel))
      return "its dynamic section counts more relative relocations than it has";
    for (uint64_t i = 0; i < bytes / sizeof(Rel); ++i) {
      Rel r = at<Rel>(*off + i * sizeof(Rel));
      if (!known_type(rel_type(r), tls_) || rel_sym(r) >= std::max<uint64_t>(nsyms_, 1))
        return "relocation " + std::to_string(i) + " is of an unknown type or names no symbol";
      /* the loader takes the first RELACOUNT entries as relative without looking */
      if (table == kRelTag && i < relative_count && rel_type(r) != kRelative)
        return "relocation " + std::to_string(i) + " is counted as relative but is not";
      if (std::string why = symbol_problem(r); !why.empty())
        return "relocation " + std::to_string(i) + " " + why;
      /* the loader writes a word there, before relro turns read-only */
      if (!mapped(r.r_offset, sizeof(Addr), PF_W) ||
          (r.r_offset + sizeof(Addr) > dynamic_->vaddr && r.r_offset < dynamic_->vaddr + dynamic_->memsz))
        return "relocation " + std::to_string(i) + " writes outside the module's writable data";
      /* each call through the procedure linkage table jumps to its own slot of the
         table's global offsets, after three words for the loader: a slot left unfilled
         jumps to an unrelocated stub */
      if (table == DT_JMPREL && (rel_type(r) != kJumpSlot || !dyn_.count(DT_PLTGOT) ||
                                 r.r_offset != dyn_[DT_PLTGOT] + (3 + i) * sizeof(Addr)))
        return "procedure linkage relocation " + std::to_string(i) + " does not fill its own slot";
      relocated_[r.r_offset] = r;
    }
    /* and every slot is filled: the section holding them is three words and one a call */
    if (table == DT_JMPREL)
      for (const ElfW(Shdr) & sh : sections_)
        if (sh.sh_addr == dyn_[DT_PLTGOT] && sh.sh_size != (3 + bytes / sizeof(Rel)) * sizeof(Addr))
          return "its procedure linkage relocations do not fill every slot";
  }
  return "";
}

/* What a relocation makes of its symbol: an import the loader looks up by name, or a
   definition of this module whose address it writes, which must be what the
   relocation expects (code for a call, data inside the image). */
std::string ElfCheck::symbol_problem(const Rel& r) const {
  const uint32_t type = rel_type(r);
  if (rel_sym(r) == 0) return type == kJumpSlot || type == kGlobData ? "names no symbol" : "";
  Sym s = at<Sym>(symtab_ + rel_sym(r) * sizeof(Sym));
  const unsigned bind = ELF64_ST_BIND(s.st_info), kind = ELF64_ST_TYPE(s.st_info);
  if (s.st_shndx == SHN_UNDEF) return bind == STB_LOCAL ? "names a local symbol that is not defined" : "";
  if (s.st_shndx == SHN_ABS) return "";
  if (kind == STT_FUNC)
    return mapped(s.st_value, 1, PF_X) ? "" : "names a function outside the module's code";
  if (type == kJumpSlot) return "calls a symbol that is no function";
  if (kind == STT_TLS) return "";
  if (kind == STT_OBJECT)
    return mapped(s.st_value, std::max<uint64_t>(s.st_size, 1), 0) ? "" : "names data outside the module";
  return "names a definition of no known kind";
}

std::string ElfCheck::versions() {
  const bool versym = dyn_.count(DT_VERSYM) != 0;
  unsigned highest = 1; /* 0 local, 1 global; the tables name the rest */
  std::set<std::string_view> needed;
  for (uint64_t n : needed_) needed.insert(string(n));
  struct Walk {
    int64_t table;
    size_t entry, aux;
  };
  for (Walk w : {Walk{DT_VERNEED, sizeof(ElfW(Verneed)), sizeof(ElfW(Vernaux))},
                 Walk{DT_VERDEF, sizeof(ElfW(Verdef)), sizeof(ElfW(Verdaux))}}) {
    if (!dyn_.count(w.table)) continue;
    uint64_t vaddr = dyn_[w.table];
    /* the loader follows the next offsets to a zero, whatever the count says */
    for (unsigned n = 0;; ++n) {
      auto e = file_at(vaddr, w.entry);
      if (!e || n >= kMaxVersionEntries) return "its version tables run outside the file";
      uint32_t next = 0, aux = 0;
      if (w.table == DT_VERNEED) {
        auto v = at<ElfW(Verneed)>(*e);
        if (v.vn_version != 1 || !string_at(v.vn_file) || !needed.count(string(v.vn_file)))
          return "its version needs name a library it does not need";
        next = v.vn_next, aux = v.vn_aux;
      } else {
        auto v = at<ElfW(Verdef)>(*e);
        if (v.vd_version != 1 || v.vd_cnt == 0) return "its version definitions are malformed";
        highest = std::max<unsigned>(highest, v.vd_ndx & 0x7fff);
        next = v.vd_next, aux = v.vd_aux;
      }
      uint64_t a = vaddr + aux;
      for (unsigned k = 0;; ++k) {
        auto ao = file_at(a, w.aux);
        if (!ao || k >= kMaxVersionEntries) return "its version tables run outside the file";
        uint32_t name = 0, anext = 0;
        if (w.table == DT_VERNEED) {
          auto x = at<ElfW(Vernaux)>(*ao);
          name = x.vna_name, anext = x.vna_next;
          highest = std::max<unsigned>(highest, x.vna_other & 0x7fff);
        } else {
          auto x = at<ElfW(Verdaux)>(*ao);
          name = x.vda_name, anext = x.vda_next;
        }
        if (!string_at(name)) return "a version is named outside the string table";
        if (anext == 0) break;
        a += anext;
      }
      if (next == 0) break;
      vaddr += next;
    }
  }
  /* the loader reads the symbols' versions whenever a version table is given */
  if (!versym && (dyn_.count(DT_VERNEED) || dyn_.count(DT_VERDEF)))
    return "its version tables come without symbol versions";
  if (versym) {
    if (!dyn_.count(DT_VERNEED) && !dyn_.count(DT_VERDEF)) return "its symbol versions name no version table";
    auto v = file_at(dyn_[DT_VERSYM], nsyms_ * sizeof(Half));
    if (!v) return "its symbol versions lie outside the file";
    for (uint64_t i = 0; i < nsyms_; ++i)
      if ((at<Half>(*v + i * sizeof(Half)) & 0x7fff) > highest)
        return "symbol " + std::to_string(i) + " has a version its tables do not give";
  }
  return "";
}

/* The section headers are the linker's account of what the segments hold; the loader
   ignores them, but where the file keeps them, a segment that no longer maps every
   section it was made from (a size or an offset changed) is damage. */
std::string ElfCheck::sections() {
  Ehdr eh = at<Ehdr>(0);
  if (eh.e_shoff == 0) return "";
  if (eh.e_shentsize != sizeof(ElfW(Shdr)) || eh.e_shnum > kMaxSections)
    return "its section headers are malformed";
  for (unsigned i = 1; i < eh.e_shnum; ++i) {
    auto sh = at<ElfW(Shdr)>(eh.e_shoff + uint64_t(i) * sizeof(ElfW(Shdr)));
    if (!(sh.sh_flags & SHF_ALLOC) || sh.sh_size == 0 || (sh.sh_flags & SHF_TLS)) continue;
    const bool in_file = sh.sh_type != SHT_NOBITS;
    bool held = false;
    for (const Segment& g : loads_) {
      if (sh.sh_addr < g.vaddr || sh.sh_addr - g.vaddr > g.memsz ||
          sh.sh_size > g.memsz - (sh.sh_addr - g.vaddr))
        continue;
      held =
          !in_file || (sh.sh_addr - g.vaddr <= g.filesz && sh.sh_size <= g.filesz - (sh.sh_addr - g.vaddr) &&
                       sh.sh_offset == g.offset + (sh.sh_addr - g.vaddr));
      held = held && (!(sh.sh_flags & SHF_WRITE) || (g.flags & PF_W)) &&
             (!(sh.sh_flags & SHF_EXECINSTR) || (g.flags & PF_X));
    }
    if (!held) return "its segments do not map section " + std::to_string(i) + " as the linker laid it out";
    sections_.push_back(sh);
  }
  return "";
}

/* The linker points DT_INIT and DT_FINI at the start of .init and .fini; where the
   file keeps its section headers, an address that starts no code section is damage. */
bool ElfCheck::starts_code_section(uint64_t vaddr) const {
  if (sections_.empty()) return true;
  return std::any_of(sections_.begin(), sections_.end(), [&](const ElfW(Shdr) & sh) {
    return sh.sh_addr == vaddr && (sh.sh_flags & SHF_EXECINSTR);
  });
}

std::string ElfCheck::init_and_fini() {
  for (int64_t tag : {DT_INIT, DT_FINI})
    if (dyn_.count(tag) && (!mapped(dyn_[tag], 1, PF_X) || !starts_code_section(dyn_[tag])))
      return "its init or fini function lies outside its code";
  if (dyn_.count(DT_PREINIT_ARRAY)) return "a library has no pre-init functions";
  for (auto [array, size] :
       {std::pair{int64_t(DT_INIT_ARRAY), int64_t(DT_INIT_ARRAYSZ)}, {DT_FINI_ARRAY, DT_FINI_ARRAYSZ}}) {
    if (!dyn_.count(array)) continue;
    const uint64_t bytes = dyn_.count(size) ? dyn_[size] : 0;
    if (bytes % sizeof(Addr) != 0 || !file_at(dyn_[array], bytes))
      return "its init or fini functions lie outside the file";
    /* the loader calls every entry, each the module's base plus a relative relocation */
    for (uint64_t slot = dyn_[array]; slot < dyn_[array] + bytes; slot += sizeof(Addr)) {
      auto r = relocated_.find(slot);
      if (r == relocated_.end() || rel_type(r->second) != kRelative)
        return "an init or fini entry is not relocated";
      const uint64_t target = relative_value(r->second, at<Addr>(*file_at(slot, sizeof(Addr))));
      if (!mapped(target, 1, PF_X)) return "an init or fini function lies outside its code";
    }
  }
  return "";
}

}  // namespace

std::string elf_problem(std::span<const uint8_t> file) { return ElfCheck(file).run(); }

}  // namespace bench
