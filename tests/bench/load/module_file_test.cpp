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
