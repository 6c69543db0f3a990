/*
** The pure half of running a Windows module under Wine: telling a PE file by its
** signature, where the Windows bench is looked for, and the child's command line
** and environment.
*/
#include "bench/cli/wine_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

/* A DOS header whose e_lfanew (at 0x3C) points at `offset`, and `signature` there. */
std::string image(uint32_t offset, std::string_view signature, size_t size = 0x100) {
  // At least 0x40 bytes, so that the four bytes of e_lfanew at 0x3C to 0x3F fit whatever size is
  // asked for.
  std::string head(std::max<size_t>(size, 0x40), '\0');
  head[0] = 'M';
  head[1] = 'Z';
  // Little-endian, low byte first: an offset of 0x1000 is written as 00 10 00 00.
  for (int i = 0; i < 4; ++i) head[0x3C + i] = static_cast<char>(offset >> (8 * i) & 0xFF);
  // A signature that does not fit whole is left out. In the default 0x100 bytes, 0xFC + 4 just
  // fits and 0xFE + 4 does not. Without this test replace() would lengthen the string at 0xFE and
  // throw at 0x1000.
  if (offset + signature.size() <= head.size()) head.replace(offset, signature.size(), signature);
  return head;
}

TEST(wine_source, a_pe_file_is_known_by_its_signature_not_its_name) {
  // The length is passed because the literal would otherwise end at its first zero byte, and the
  // two zeros belong to the signature.
  const std::string pe("PE\0\0", 4);
  struct Case {
    const char* what;
    std::string head;
    bool pe;
  };
  const Case cases[] = {
      {"MZ, and PE at e_lfanew", image(0x80, pe), true},
      {"PE right after the DOS header", image(0x40, pe), true},
      {"PE at the very end", image(0xFC, pe), true},
      {"e_lfanew past the end", image(0x1000, pe), false},
      {"e_lfanew with no room for the signature", image(0xFE, pe), false},
      {"another signature there", image(0x80, std::string("NE\0\0", 4)), false},
      {"PE without its two zero bytes", image(0x80, "PE\x01\x00"), false},
      {"MZ alone", "MZ", false},
      {"an ELF file",
       "\x7F"
       "ELF\x02\x01\x01" +
           std::string(0x80, '\0'),
       false},
      {"empty", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(bench::is_pe_image(c.head), c.pe) << c.what;

  // The process id in the name keeps test runs at the same time out of each other's directory.
  auto dir = std::filesystem::temp_directory_path() / ("wine_source_test_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // Names and contents are crossed on purpose: a PE image called .so and plain text called .gau,
  // so only the contents can give the right answers.
  std::ofstream((dir / "named.so").string(), std::ios::binary) << image(0x80, pe);
  std::ofstream((dir / "fake.gau").string(), std::ios::binary) << "not a module";
  EXPECT_TRUE(bench::is_pe_file((dir / "named.so").string()));
  EXPECT_FALSE(bench::is_pe_file((dir / "fake.gau").string()));
  EXPECT_FALSE(bench::is_pe_file((dir / "missing.gau").string()));
  EXPECT_FALSE(bench::is_pe_file(dir.string())); /* a directory */
  EXPECT_FALSE(bench::is_pe_file(MORVALTINE_BIN_DIR "/Morvaltine.so"));
  std::filesystem::remove_all(dir);
}

TEST(wine_source, the_windows_bench_is_looked_for_beside_the_module_then_beside_the_build) {
  using V = std::vector<std::string>;
  // A non-empty first path is the sole candidate; the places beside the module and the build are
  // then not tried.
  EXPECT_EQ(bench::windows_bench_candidates({"/opt/w/bench.exe", "/b/native/bin/morvaltine-bench"},
                                            "/x/Morvaltine.gau"),
            V{"/opt/w/bench.exe"});
  // With the first path empty, the module's directory comes first. The second place is derived
  // from the running bench's path: native becomes win32 and .exe is added.
  EXPECT_EQ(
      bench::windows_bench_candidates({"", "/r/build/native/bin/morvaltine-bench"}, "/x/y/Morvaltine.gau"),
      (V{"/x/y/morvaltine-bench.exe", "/r/build/win32/bin/morvaltine-bench.exe"}));
  /* the module built beside the Windows bench: one place, not two */
  EXPECT_EQ(bench::windows_bench_candidates({"", "/r/build/native/bin/morvaltine-bench"},
                                            "/r/build/native/bin/../../win32/bin/Morvaltine.gau"),
            V{"/r/build/win32/bin/morvaltine-bench.exe"});
}

TEST(wine_source, the_child_runs_with_wines_debugger_off_and_windows_paths) {
  // Wine's drive Z: normally stands for the Unix root. The space needs no quoting, as the command
  // is a list of separate arguments.
  EXPECT_EQ(bench::wine_path("/work/a b/Morvaltine.gau"), "Z:\\work\\a b\\Morvaltine.gau");
  using V = std::vector<std::string>;
  // Only the module path is turned into a Windows path; the bench path is passed on as given. A
  // default mode is spelled out as 53,nearest.
  EXPECT_EQ(bench::wine_command("/usr/bin/wine", "/w/morvaltine-bench.exe", "/m/M.gau", {}),
            (V{"/usr/bin/wine", "/w/morvaltine-bench.exe", "--module", "Z:\\m\\M.gau", "--x87", "53,nearest",
               "frame-source"}));
  EXPECT_EQ(bench::wine_command("wine", "b.exe", "/M.gau", bench::X87Mode{24, bench::X87Rounding::down}),
            (V{"wine", "b.exe", "--module", "Z:\\M.gau", "--x87", "24,down", "frame-source"}));
  // Arguments given at the end take the place of frame-source, they do not follow it.
  EXPECT_EQ(bench::wine_command("wine", "b.exe", "/M.gau", {}, {"info", "--json"}),
            (V{"wine", "b.exe", "--module", "Z:\\M.gau", "--x87", "53,nearest", "info", "--json"}));

  EXPECT_EQ(bench::wine_environment({"PATH=/bin", "WINEPREFIX=/p"}),
            (V{"PATH=/bin", "WINEPREFIX=/p", "WINEDEBUG=-all", "WINEDLLOVERRIDES=winedbg.exe=d"}));
  /* the user's own settings stay; the debugger is switched off beside them */
  EXPECT_EQ(bench::wine_environment({"WINEDEBUG=+seh", "WINEDLLOVERRIDES=mscoree=d", "HOME=/h"}),
            (V{"WINEDEBUG=+seh", "HOME=/h", "WINEDLLOVERRIDES=mscoree=d;winedbg.exe=d"}));
}

}  // namespace
