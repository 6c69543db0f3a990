/*
** Opening module files: what is refused, and with which message.
*/
#include "bench/load/module_file.h"

#include <gtest/gtest.h>

#include "bench/core/error.h"

// The three paths fail for different causes: nothing at the path, a file that is no library, and a
// library without the gauge records. Each must end as a BenchError with exit status 2.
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
      // Reached only when open returns without throwing, so an accepted path fails the test
      // instead of passing unnoticed.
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
  // Asserted, not expected, because gauges[0] is read next and an empty list has no such element.
  ASSERT_EQ(gauges.size(), 1u);
  EXPECT_STREQ(gauges[0]->gauge_name, "Morvaltine");
  // Compares pointers: the lookup by name must give the very record the list holds.
  EXPECT_EQ(m.gauge("Morvaltine"), gauges[0]);
}
