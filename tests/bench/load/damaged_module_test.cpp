/*
** Damaged copies of the real native module: one word changed where the loader or the
** bench reads it. Each targeted damage is refused with its reason; randomly damaged
** copies, each opened and run in a child process, never crash nor hang.
*/
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>
#include <link.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <thread>

#include "bench/base/error.h"
#include "bench/core/session.h"
#include "bench/load/module_file.h"
#include "bench/load/pe_check.h"

namespace {

namespace fs = std::filesystem;

// Made on construction and removed with all its copies on destruction, also when a fatal assertion
// leaves the test early. The process id in the name keeps parallel test processes apart.
struct Dir {
  fs::path path = fs::temp_directory_path() / ("damaged_module_test." + std::to_string(getpid()));
  Dir() { fs::create_directories(path); }
  ~Dir() { fs::remove_all(path); }
};

/* The real module's bytes with what the loader reads located in them. */
struct Module {
  // The undamaged image. The tests copy it before changing anything, so the offsets found from it
  // stay valid for each copy.
  std::string bytes;
  ElfW(Ehdr) eh{};
  std::vector<ElfW(Phdr)> ph;
  uint64_t dynamic = 0; /* file offset of the dynamic section */
  // Taken from the segment's size in the file, so it counts the entries after DT_NULL as well, if
  // there are any.
  size_t dynamic_count = 0;

  // The order matters: the ELF header gives the place and number of the program headers, and these
  // give the dynamic section. The other methods depend on all three.
  Module() {
    std::ifstream in(MORVALTINE_BIN_DIR "/Morvaltine.so", std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    std::memcpy(&eh, bytes.data(), sizeof eh);
    ph.resize(eh.e_phnum);
    std::memcpy(ph.data(), bytes.data() + eh.e_phoff, ph.size() * sizeof(ElfW(Phdr)));
    for (const auto& p : ph)
      if (p.p_type == PT_DYNAMIC) dynamic = p.p_offset, dynamic_count = p.p_filesz / sizeof(ElfW(Dyn));
  }
  // Copies the value out because an offset in the string need not be aligned for T. There is no
  // bounds check: callers pass offsets found in the real module.
  template <class T>
  T at(uint64_t offset) const {
    T v;
    std::memcpy(&v, bytes.data() + offset, sizeof v);
    return v;
  }
  // Addresses and file offsets differ from segment to segment, so each address from the dynamic
  // section or a symbol passes through here before it indexes bytes. The limit is p_filesz, not
  // p_memsz, since the zero-filled tail of a segment has no bytes in the file. With p_offset
  // 0x2000 and p_vaddr 0x3000, address 0x3010 is at 0x2010.
  uint64_t file_offset(uint64_t vaddr) const {
    for (const auto& p : ph)
      if (p.p_type == PT_LOAD && vaddr >= p.p_vaddr && vaddr < p.p_vaddr + p.p_filesz)
        return p.p_offset + (vaddr - p.p_vaddr);
    // Marks the test as failed and lets it continue; the 0 returned is the start of the file, not
    // a usable answer. The lookups below do the same.
    ADD_FAILURE() << "no segment maps " << vaddr;
    return 0;
  }
  /* file offset of the value of a dynamic entry */
  uint64_t dyn_value(int64_t tag) const {
    for (size_t i = 0; i < dynamic_count; ++i)
      if (at<ElfW(Dyn)>(dynamic + i * sizeof(ElfW(Dyn))).d_tag == tag)
        return dynamic + i * sizeof(ElfW(Dyn)) + offsetof(ElfW(Dyn), d_un);
    ADD_FAILURE() << "no dynamic entry " << tag;
    return 0;
  }
  // Reads what the entry holds, while dyn_value gives the place to overwrite. For table tags the
  // result is an address and still needs file_offset; for size tags such as DT_RELASZ it is a
  // plain number.
  uint64_t dyn(int64_t tag) const { return at<uint64_t>(dyn_value(tag)); }
  // Finds the first header of that type. field is the offsetof of a member, so the result points
  // at that member within the file.
  uint64_t phdr(uint32_t type, size_t field) const {
    for (size_t i = 0; i < ph.size(); ++i)
      if (ph[i].p_type == type) return eh.e_phoff + i * sizeof(ElfW(Phdr)) + field;
    ADD_FAILURE() << "no program header " << type;
    return 0;
  }
  /* file offset of dynamic symbol `name` */
  uint64_t symbol(const char* name) const {
    uint64_t symtab = file_offset(dyn(DT_SYMTAB)), strtab = file_offset(dyn(DT_STRTAB));
    // Entry 0 is the reserved null symbol. The dynamic section gives no symbol count, hence the
    // fixed bound: a symbol looked up here has to be among the first 64.
    for (uint64_t i = 1; i < 64; ++i) {
      auto s = at<ElfW(Sym)>(symtab + i * sizeof(ElfW(Sym)));
      if (std::strcmp(bytes.data() + strtab + s.st_name, name) == 0) return symtab + i * sizeof(ElfW(Sym));
    }
    ADD_FAILURE() << "no symbol " << name;
    return 0;
  }
  /* file offset of the relocation that fills the pointer at `vaddr` */
  uint64_t relocation_of(uint64_t vaddr) const {
    // The loader fills a pointer in the module's data as base plus addend, so changing the
    // pointer's own bytes in the file would have no effect. Damage to a pointer has to go into its
    // relocation: r_offset is at +0, r_info at +8 and the addend at +16, which is where the cases
    // below write.
    uint64_t rela = file_offset(dyn(DT_RELA)), count = dyn(DT_RELASZ) / sizeof(ElfW(Rela));
    for (uint64_t i = 0; i < count; ++i)
      if (at<ElfW(Rela)>(rela + i * sizeof(ElfW(Rela))).r_offset == vaddr)
        return rela + i * sizeof(ElfW(Rela));
    ADD_FAILURE() << "no relocation fills " << vaddr;
    return 0;
  }
};

/* Where the real module's records lie, as addresses relative to its base. */
struct Records {
  // Being relative to the base, these can be compared directly with a relocation's r_offset and a
  // symbol's st_value, but need file_offset before they index the file.
  uint64_t header = 0, element_list = 0, first_element = 0, mouse_rect = 0, string_element = 0;
  Records() {
    // Keeps the module loaded while its records are read; it has to live until the end of the
    // constructor.
    auto m = bench::ModuleFile::open(MORVALTINE_BIN_DIR "/Morvaltine.so");
    link_map* map = nullptr;
    // RTLD_NOLOAD gives a handle to the library already in memory and does not load it anew, so
    // the addresses read through m and the base found here belong to the same mapping.
    void* h = dlopen(MORVALTINE_BIN_DIR "/Morvaltine.so", RTLD_NOW | RTLD_NOLOAD);
    dlinfo(h, RTLD_DI_LINKMAP, &map);
    // l_addr is the difference between the addresses in memory and those in the file; subtracting
    // it from a pointer gives back the file's address.
    auto base = static_cast<uintptr_t>(map->l_addr);
    GAUGEHDR* g = m.gauges().at(0);
    header = reinterpret_cast<uintptr_t>(g) - base;
    element_list = reinterpret_cast<uintptr_t>(g->elements_list) - base;
    first_element = reinterpret_cast<uintptr_t>(g->elements_list[0]) - base;
    mouse_rect = reinterpret_cast<uintptr_t>(g->mouse_rect) - base;
    // Follows the first entry of each list of next elements, not all branches, and keeps the first
    // string element met. The string cases below need one on that path.
    for (ELEMENT_HEADER* e = g->elements_list[0]; e; e = e->next_element ? e->next_element[0] : nullptr)
      if (e->element_type == kElementString && !string_element)
        string_element = reinterpret_cast<uintptr_t>(e) - base;
    // Gives back the reference taken by the dlopen above; m still holds its own.
    dlclose(h);
  }
};

// The width written is that of T. An explicit type is needed where the literal's own differs from
// the field's: put<uint64_t> with 16 writes eight bytes, a bare 16 would write four.
template <class T>
void put(std::string& bytes, uint64_t offset, T value) {
  std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// The stream is a temporary that closes at the end of its statement, so the file is complete when
// the path is returned.
std::string write_copy(const Dir& dir, const std::string& name, const std::string& bytes) {
  std::string path = (dir.path / (name + ".so")).string();
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

}  // namespace

TEST(damaged_module, each_damage_where_the_loader_or_the_bench_reads_is_refused_with_its_reason) {
  const Module m;
  const Records r;
  Dir dir;
  // An address outside the module's segments. Being a uint64_t, it can be passed to put without
  // naming the type.
  const uint64_t far = 0x7ff00000;
  // Offset of relocation 0: the cases below overwrite its target at +0 and its type at +8.
  const uint64_t rela_first = m.file_offset(m.dyn(DT_RELA));
  struct Case {
    const char* name;
    // The lambdas refer to m, r and the offsets above by reference, so they are valid within this
    // test alone.
    std::function<void(std::string&)> damage;
    const char* says;
  } cases[] = {
      {"machine", [&](std::string& b) { put<uint16_t>(b, offsetof(ElfW(Ehdr), e_machine), EM_386); },
       "its ELF header is not that of a library for this machine"},
      {"load order",
       [&](std::string& b) {
         // Changes the second program header. With address 0 it no longer lies above the first
         // segment, and loadable segments have to be in ascending order.
         put<uint64_t>(b, m.eh.e_phoff + sizeof(ElfW(Phdr)) + offsetof(ElfW(Phdr), p_vaddr), 0);
       },
       "its loadable segments are out of order"},
      {"dynamic vaddr",
       [&](std::string& b) { put(b, m.phdr(PT_DYNAMIC, offsetof(ElfW(Phdr), p_vaddr)), far); },
       "its dynamic section lies outside what the file maps"},
      {"dynamic end",
       [&](std::string& b) { put<uint64_t>(b, m.phdr(PT_DYNAMIC, offsetof(ElfW(Phdr), p_memsz)), 16); },
       "its dynamic section has no end"},
      {"relro end",
       [&](std::string& b) {
         put<uint64_t>(b, m.phdr(PT_GNU_RELRO, offsetof(ElfW(Phdr), p_memsz)), 0x10000);
       },
       "its read-only-after-relocation segment does not end on a page of a writable segment"},
      {"DT_STRTAB", [&](std::string& b) { put(b, m.dyn_value(DT_STRTAB), far); },
       "its string table lies outside the file"},
      {"DT_STRSZ", [&](std::string& b) { put<uint64_t>(b, m.dyn_value(DT_STRSZ), 1 << 30); },
       "its string table lies outside"},
      {"DT_SYMTAB", [&](std::string& b) { put(b, m.dyn_value(DT_SYMTAB), far); },
       "its symbol table lies outside the file"},
      {"DT_GNU_HASH", [&](std::string& b) { put(b, m.dyn_value(DT_GNU_HASH), far); },
       "its GNU hash table lies outside"},
      {"no buckets", [&](std::string& b) { put<uint32_t>(b, m.file_offset(m.dyn(DT_GNU_HASH)), 0); },
       "its GNU hash table is malformed"},
      {"DT_RELA", [&](std::string& b) { put(b, m.dyn_value(DT_RELA), far); },
       "its relocations lie outside the file"},
      {"DT_RELASZ", [&](std::string& b) { put(b, m.dyn_value(DT_RELASZ), m.dyn(DT_RELASZ) + 1); },
       "its relocations lie outside the file"},
      {"DT_RELAENT", [&](std::string& b) { put<uint64_t>(b, m.dyn_value(DT_RELAENT), 16); },
       "its relocation entries are not 24 bytes"},
      {"relocation target", [&](std::string& b) { put<uint64_t>(b, rela_first, 0x10); },
       "relocation 0 writes outside the module's writable data"},
      {"relocation type", [&](std::string& b) { put<uint64_t>(b, rela_first + 8, R_X86_64_IRELATIVE); },
       "relocation 0 is of an unknown type"},
      {"DT_VERSYM", [&](std::string& b) { put(b, m.dyn_value(DT_VERSYM), far); },
       "its symbol versions lie outside"},
      {"version index", [&](std::string& b) { put<uint16_t>(b, m.file_offset(m.dyn(DT_VERSYM)) + 4, 0x7ff); },
       "symbol 2 has a version its tables do not give"},
      {"DT_VERNEED", [&](std::string& b) { put(b, m.dyn_value(DT_VERNEED), far); },
       "its version tables run outside"},
      {"needed library", [&](std::string& b) { put<uint32_t>(b, m.file_offset(m.dyn(DT_VERNEED)) + 4, 1); },
       "its version needs name a library it does not need"},
      {"DT_INIT", [&](std::string& b) { put<uint64_t>(b, m.dyn_value(DT_INIT), 0x10); },
       "its init or fini function lies outside its code"},
      {"init array entry",
       [&](std::string& b) { put<int64_t>(b, m.relocation_of(m.dyn(DT_INIT_ARRAY)) + 16, 0x10); },
       "an init or fini function lies outside its code"},
      {"name at the string table's end",
       [&](std::string& b) {
         // The table's size is the first offset past its end, so this tests the exact limit, not a
         // value far beyond it.
         put<uint32_t>(b, m.symbol("Linkage") + offsetof(ElfW(Sym), st_name),
                       static_cast<uint32_t>(m.dyn(DT_STRSZ)));
       },
       "is named outside the string table"},
      {"indirect function",
       [&](std::string& b) { b[m.symbol("Linkage") + 4] = ELF64_ST_INFO(STB_GLOBAL, STT_GNU_IFUNC); },
       "is of a kind no gauge module has"},
      {"Linkage outside",
       [&](std::string& b) { put(b, m.symbol("Linkage") + offsetof(ElfW(Sym), st_value), far); },
       "its Linkage or ImportTable lies outside it"},
      {"module id",
       [&](std::string& b) {
         // st_value is an address, so it is turned into a file offset before the record's first
         // word is overwritten. 0x14 is the 20 in the message.
         put<uint32_t>(b, m.file_offset(m.at<ElfW(Sym)>(m.symbol("Linkage")).st_value), 0x14);
       },
       "its linkage record has identifier 20"},
      {"import table in code",
       [&](std::string& b) {
         // The address of the init function lies inside the module, so a range check alone would
         // let it through; what is found there has to be refused.
         put(b, m.symbol("ImportTable") + offsetof(ElfW(Sym), st_value), m.dyn(DT_INIT));
       },
       "its import table does not ask for the panel services"},
      {"gauge name",
       [&](std::string& b) {
         put<int64_t>(b, m.relocation_of(r.header + offsetof(GAUGEHDR, gauge_name)) + 16, far);
       },
       "gauge 1: its name is not a string inside the module"},
      {"update routine",
       [&](std::string& b) {
         // A low address instead of far: the routine has to lie in the module's code, not merely
         // within the module.
         put<int64_t>(b, m.relocation_of(r.header + offsetof(GAUGEHDR, update_routine)) + 16, 0x40);
       },
       "gauge 1: a routine of its header lies outside the module's code"},
      {"mouse table",
       [&](std::string& b) {
         put<int64_t>(b, m.relocation_of(r.header + offsetof(GAUGEHDR, mouse_rect)) + 16, far);
       },
       "gauge 1: its mouse table runs out of the module"},
      {"mouse function",
       [&](std::string& b) {
         // One MOUSERECT further on is the entry with index 1, which the message calls mouse area
         // 1. Mouse areas are thus counted from 0, whereas gauges().at(0) is reported as gauge 1.
         put<int64_t>(
             b, m.relocation_of(r.mouse_rect + sizeof(MOUSERECT) + offsetof(MOUSERECT, mouse_function)) + 16,
             0x40);
       },
       "gauge 1: mouse area 1 calls outside the module's code"},
      {"element list",
       [&](std::string& b) {
         // This replaces the header's pointer to the whole list; the next case leaves the list in
         // place and replaces its first entry.
         put<int64_t>(b, m.relocation_of(r.header + offsetof(GAUGEHDR, elements_list)) + 16, far);
       },
       "gauge 1: its element list lies outside the module"},
      {"element in read-only data",
       [&](std::string& b) {
         put<int64_t>(b, m.relocation_of(r.element_list) + 16, 0x4000); /* the first segment's, read-only */
       },
       "gauge 1: element 1: its record runs out of the module's writable data"},
      {"next element",
       [&](std::string& b) {
         put<int64_t>(b, m.relocation_of(r.first_element + offsetof(ELEMENT_HEADER, next_element)) + 16, far);
       },
       "gauge 1: element 1: its list of next elements runs out of the module"},
      {"font name",
       [&](std::string& b) {
         put<int64_t>(b, m.relocation_of(r.string_element + offsetof(ELEMENT_STRING, font_name)) + 16, far);
       },
       "its font name is not a string inside the module"},
      {"string callback",
       [&](std::string& b) {
         put<int64_t>(b, m.relocation_of(r.string_element + offsetof(ELEMENT_STRING, update_cb)) + 16, 0x40);
       },
       "its callback lies outside the module's code"},
      {"bitmap bytes",
       [&](std::string& b) {
         // The symbol's st_value is already an address, which is what relocation_of expects, so
         // the pointer in the first bitmap record is found without file_offset.
         put<int64_t>(b,
                      m.relocation_of(m.at<ElfW(Sym)>(m.symbol("MorvaltineBitmaps")).st_value +
                                      offsetof(MODULE_BITMAP, dib)) +
                          16,
                      far);
       },
       "lies outside the module"},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so damages do not add up and the refusal can be put down to this
    // one.
    std::string bytes = m.bytes;
    c.damage(bytes);
    // Damage that leaves the bytes as they were would prove nothing about the check it is meant
    // for.
    ASSERT_NE(bytes, m.bytes) << c.name;
    // The case name becomes the file name, so names in the table have to be unique and usable as
    // such.
    std::string path = write_copy(dir, c.name, bytes);
    try {
      bench::ModuleFile::open(path);
      ADD_FAILURE() << c.name << ": opened";
    } catch (const bench::BenchError& e) {
      EXPECT_EQ(e.exit_status(), 2) << c.name;
      // Part of the message is enough, because some messages put a symbol's or element's name in
      // front.
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.name << ": " << e.what();
    }
  }
}

/* What the loader reads, damaged at random: a word of the headers, the dynamic section
   or one of its tables set to a random value, a neighbour of its value or zero. The
   relocations' addends are left alone: they are the module's own data, which its own
   code follows. Each copy is opened and run in a child: it either runs or is refused
   with status 2, and never dies of a signal or hangs. */
TEST(damaged_module, randomly_damaged_copies_run_or_are_refused_and_never_crash) {
  const Module m;
  Dir dir;
  // offset is a position in the file and size is in bytes. relocations marks tables of 24-byte
  // entries whose addends have to be left out.
  struct Region {
    uint64_t offset, size;
    bool relocations;
  };
  std::vector<Region> regions = {{0, sizeof(ElfW(Ehdr)), false},
                                 {m.eh.e_phoff, m.ph.size() * sizeof(ElfW(Phdr)), false},
                                 {m.dynamic, m.dynamic_count * sizeof(ElfW(Dyn)), false}};
  // The tag's value is an address, so it is converted here; the size has to come from the caller.
  auto table = [&](int64_t tag, uint64_t size, bool relocations = false) {
    regions.push_back({m.file_offset(m.dyn(tag)), size, relocations});
  };
  table(DT_GNU_HASH, 0x38);
  // The dynamic section states no size for the symbol and version tables, so these counts are
  // written out and have to fit the built module.
  table(DT_SYMTAB, 14 * sizeof(ElfW(Sym)));
  table(DT_VERSYM, 14 * sizeof(uint16_t));
  table(DT_VERNEED, 0x30);
  table(DT_RELA, 8 * sizeof(ElfW(Rela)), true);
  table(DT_JMPREL, m.dyn(DT_PLTRELSZ), true);
  // A fixed seed gives the same sequence on each run, so a failure reported for copy n can be
  // repeated with the same module.
  std::mt19937_64 random(20261223);
  constexpr int kCopies = 300;
  int refused = 0;
  for (int n = 0; n < kCopies; ++n) {
    std::string bytes = m.bytes;
    // Each region is equally likely whatever its size, so the small tables are hit as often as the
    // large ones.
    const Region& r = regions[random() % regions.size()];
    const bool wide = random() % 2 == 0;
    const uint64_t width = wide ? 8 : 4;
    // Whole words counted from the region's start, so the write stays inside it. For the 28 bytes
    // of DT_VERSYM a wide write can start at 0, 8 or 16; the last four bytes are reached by narrow
    // writes.
    uint64_t offset = r.offset + (random() % (r.size / width)) * width;
    // An offset in the last 8 of an entry's 24 bytes moves back onto the target address. A narrow
    // write at 44 is at 20 within entry 1 and becomes 28, the upper half of its r_offset.
    if (r.relocations && (offset - r.offset) % sizeof(ElfW(Rela)) >= 16) offset -= 16; /* not the addend */
    // Cleared first because a narrow copy fills just the low four bytes; storing value likewise
    // takes its low four.
    uint64_t old = 0, value = 0;
    std::memcpy(&old, bytes.data() + offset, width);
    switch (random() % 4) {
      case 0: value = random(); break;
      // Values 1 to 64 above the old one, and 1 to 64 below in the next case, aim at off-by-a-few
      // limits that a random number would rarely hit. The unsigned subtraction may wrap. Where the
      // word was already zero, the last case leaves the copy unchanged, and it is then expected to
      // run.
      case 1: value = old + 1 + random() % 64; break;
      case 2: value = old - 1 - random() % 64; break;
      default: value = 0; break;
    }
    std::memcpy(bytes.data() + offset, &value, width);
    std::string path = write_copy(dir, "random" + std::to_string(n), bytes);
    // The copy is loaded in the child, so a crash or a hang there ends the child and not the test.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // Each path in the child ends in _exit. Returning would continue the parent's loop in a second
    // process, and a normal exit could run cleanup meant for the parent; the directory is shared
    // and has to be removed by the parent alone.
    if (child == 0) {
      try {
        bench::Session session(path);
        session.host().run_frame();
        session.host().click(25, 22);
        session.host().run_frame();
        _exit(0);
      } catch (const bench::BenchError& e) {
        // The exit codes tell the outcomes apart: 0 ran, 2 refused as it should be, 3 a BenchError
        // with another status, 4 some other exception. The parent accepts 0 and 2.
        _exit(e.exit_status() == 2 ? 2 : 3);
      } catch (...) {
        _exit(4);
      }
    }
    int status = 0;
    // The steady clock is not moved by changes to the system time, so the 30 seconds hold.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // With WNOHANG the call returns 0 while the child is still running, and its process id once it
    // has ended and status is filled in.
    while (waitpid(child, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(child, SIGKILL);
        // Waits for the killed child so that no zombie is left. status then shows a signal, so the
        // expectation below fails as well and prints the details.
        waitpid(child, &status, 0);
        ADD_FAILURE() << "copy " << n << " (offset " << offset << " set to " << value << ") hangs";
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 2))
        << "copy " << n << " (offset " << offset << ", width " << width << ", " << old << " set to " << value
        << ") "
        << (WIFSIGNALED(status) ? "died of signal " + std::to_string(WTERMSIG(status))
                                : "exited " + std::to_string(WEXITSTATUS(status)));
    // Adds 1 for each copy refused with status 2.
    refused += WIFEXITED(status) && WEXITSTATUS(status) == 2;
    // Removed at once, so the directory does not grow to 300 copies of the module.
    fs::remove(path);
  }
  /* most damage there is caught; a copy that runs had a word the loader ignores */
  EXPECT_GT(refused, kCopies / 4);
}

/* The PE check runs in the Windows bench on whatever bytes it is given: here, under
   the sanitizers, on the real .gau cut short at every 64th length (each refused) and
   damaged at random in its headers and directories, it must answer without reading
   outside the file. */
TEST(damaged_module, the_pe_check_reads_only_inside_the_file_whatever_its_bytes) {
  std::ifstream in(MORVALTINE_BIN_DIR "/../../win32/bin/Morvaltine.gau", std::ios::binary);
  if (!in) GTEST_SKIP() << "the Windows build is not there";
  std::vector<uint8_t> gau{std::istreambuf_iterator<char>(in), {}};
  // An empty string means no problem was found. If the undamaged file were refused, the refusals
  // below would prove nothing.
  ASSERT_EQ(bench::pe_problem(gau), "");
  // Starts at 0, so an empty span is among the inputs.
  for (size_t n = 0; n < gau.size(); n += 64)
    EXPECT_NE(bench::pe_problem(std::span<const uint8_t>(gau.data(), n)), "") << "cut at " << n;
  std::mt19937 random(20261223);
  const size_t headers = 0x400, directories = 0x3400; /* the headers, then .edata and .idata */
  for (int i = 0; i < 20000; ++i) {
    // Half the positions fall in the first 0x400 bytes, the other half from 0x3000 up to 0x3400.
    // Clearing the low two bits aligns the word, so its four bytes end at 0x3400 at the latest;
    // the file has to be at least that long.
    size_t at = (random() % 2 ? random() % headers : 0x3000 + random() % (directories - 0x3000)) & ~size_t(3);
    // One value in three covers the full 32 bits; the others are below 4096, small enough to pass
    // as plausible sizes and offsets and get further into the check.
    uint32_t value = random() % 3 == 0 ? random() : static_cast<uint32_t>(random() % 4096), old = 0;
    std::memcpy(&old, gau.data() + at, 4);
    std::memcpy(gau.data() + at, &value, 4);
    (void)bench::pe_problem(gau);
    // Puts the word back, so each round tests a single damage to an otherwise whole file.
    std::memcpy(gau.data() + at, &old, 4);
  }
}
