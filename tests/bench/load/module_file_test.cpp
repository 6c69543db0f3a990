/*
** Opening module files: what is refused, and with which message.
*/
#include "bench/load/module_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "bench/base/error.h"

TEST(module_file, unusable_files_are_refused_with_exit_status_2) {
  struct Case {
    std::string path;
    const char* says;
  } cases[] = {
      {"/nonexistent/Morvaltine.so", "no such file"},
      {MORVALTINE_SOURCE_DIR "/README.md", "cannot load module"},
      {TEST_LIB_DIR "/test_not_a_gauge.so", "is not a gauge module"},
  };
  for (const Case& c : cases) {
    try {
      bench::ModuleFile::open(c.path);
      ADD_FAILURE() << "opened " << c.path;
    } catch (const bench::BenchError& e) {
      EXPECT_EQ(e.exit_status(), 2);
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
}

TEST(module_file, a_module_without_the_gauge_says_which_gauge_is_missing) {
  auto m = bench::ModuleFile::open(TEST_LIB_DIR "/test_other_gauge.so");
  ASSERT_EQ(m.gauges().size(), 1u);
  try {
    m.gauge("Morvaltine");
    ADD_FAILURE();
  } catch (const bench::BenchError& e) {
    EXPECT_NE(std::string(e.what()).find("no gauge \"Morvaltine\""), std::string::npos) << e.what();
  }
}

TEST(module_file, the_real_module_offers_one_gauge) {
  auto m = bench::ModuleFile::open(MORVALTINE_BIN_DIR "/Morvaltine.so");
  auto gauges = m.gauges();
  ASSERT_EQ(gauges.size(), 1u);
  EXPECT_STREQ(gauges[0]->gauge_name, "Morvaltine");
  EXPECT_EQ(m.gauge("Morvaltine"), gauges[0]);
}

/* Cut short anywhere, the module must be refused before the loader maps it: a
   segment past the end of the file faults inside dlopen. */
TEST(module_file, files_that_are_not_modules_are_refused_before_the_loader_sees_them) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("module_file_test." + std::to_string(getpid()));
  fs::create_directories(dir);
  std::ifstream in(MORVALTINE_BIN_DIR "/Morvaltine.so", std::ios::binary);
  std::string whole{std::istreambuf_iterator<char>(in), {}};
  ASSERT_GT(whole.size(), 400000u);
  auto cut = [&](size_t n) {
    std::string path = (dir / ("cut" + std::to_string(n) + ".so")).string();
    std::ofstream(path, std::ios::binary).write(whole.data(), static_cast<std::streamsize>(n));
    return path;
  };
  /* the headers of a Windows module: MZ, and the PE signature where MZ's header points */
  std::string pe(0x40, '\0');
  pe[0] = 'M', pe[1] = 'Z', pe[0x3C] = 0x40;
  pe += std::string("PE\0\0", 4) + std::string(64, '\0');
  const std::string pe_path = (dir / "windows.so").string();
  std::ofstream(pe_path, std::ios::binary) << pe;
  std::string fifo = (dir / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path;
    std::string says;
  } cases[] = {
      {dir.string(), "cannot open module " + dir.string() + ": a directory, not a file"},
      {fifo, "not a regular file (a FIFO)"},
      {"/dev/null", "cannot open module /dev/null: not a regular file (a device)"},
      {cut(0), "not an ELF shared library"},
      {cut(63), "not an ELF shared library"},
      {pe_path,
       "a Windows module (a PE file), which the native bench does not load itself; to watch a .gau, "
       "serve --watch the .gau"},
      {cut(64), "its program headers lie past the end of the file"},
      {cut(1000), "a segment lies past the end of the file (1000 bytes): the file is cut short"},
      {cut(200000), "a segment lies past the end of the file"},
      {cut(368000), "a segment lies past the end of the file"},
      {cut(whole.size() - 1), "its section headers lie past the end of the file"},
  };
  for (const Case& c : cases) {
    try {
      bench::ModuleFile::open(c.path);
      ADD_FAILURE() << "opened " << c.path;
    } catch (const bench::BenchError& e) {
      EXPECT_EQ(e.exit_status(), 2);
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
  fs::remove_all(dir);
}

/* The image's regions as the checks see them: a record may end on a region's last
   byte and no further; writable data stops where relocation's read-only pages begin. */
TEST(module_image, a_record_lies_inside_a_region_up_to_its_last_byte) {
  bench::ModuleImage image;
  image.add({0x10000, 0x11000, false, true}); /* code */
  image.add({0x20000, 0x22000, true, false}); /* data, its first page read-only after relocation */
  image.add_read_only(0x20000, 0x21000);
  auto at = [](uintptr_t a) { return reinterpret_cast<const void*>(a); };
  struct Case {
    uintptr_t address;
    size_t size;
    bool readable, writable;
  } cases[] = {
      {0x10000, 0x1000, true, false},                            /* the whole code region */
      {0x10ff8, 8, true, false},                                 /* ending on its last byte */
      {0x10ff9, 8, false, false},                                /* one past */
      {0x11000, 1, false, false},                                /* just after it */
      {0x21ff8, 8, true, true},                                  /* ending on the data's last byte */
      {0x21ff9, 8, false, false},     {0x20ff8, 8, true, false}, /* the read-only page's last bytes */
      {0x20ffc, 8, true, false},                                 /* across into the writable page */
      {0x21000, 8, true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(image.readable(at(c.address), c.size), c.readable) << std::hex << c.address << "+" << c.size;
    EXPECT_EQ(image.writable(at(c.address), c.size), c.writable) << std::hex << c.address << "+" << c.size;
  }
  EXPECT_TRUE(image.code(at(0x10fff)));
  EXPECT_FALSE(image.code(at(0x11000)));
  EXPECT_FALSE(image.code(at(0x20000)));
}
