/*
** The table the native module exports holds exactly the bitmaps the art draws,
** in identifier order, ending with the zero row the host stops at.
*/
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "host/bitmap_table.h"
#include "resources/bitmap_set.h"

namespace {

TEST(module_bitmap_table, holds_every_bitmap_byte_for_byte_in_identifier_order) {
  std::string path = std::string(MORVALTINE_BIN_DIR) + "/Morvaltine.so";
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  auto* table = static_cast<const MODULE_BITMAP*>(dlsym(module, MODULE_BITMAP_TABLE_NAME));
  ASSERT_NE(table, nullptr) << "no " << MODULE_BITMAP_TABLE_NAME;
  std::vector<uint32_t> ids;
  for (const MODULE_BITMAP* row = table; row->id != 0 && ids.size() < 100; ++row) {
    ids.push_back(row->id);
    std::vector<uint8_t> want = art::make_dib(row->id);
    ASSERT_EQ(row->size, want.size()) << std::hex << row->id;
    EXPECT_TRUE(std::equal(want.begin(), want.end(), row->dib)) << std::hex << row->id;
  }
  EXPECT_EQ(ids, art::bitmap_ids());
  const MODULE_BITMAP& end = table[ids.size()];
  EXPECT_EQ(end.size, 0u);
  EXPECT_EQ(end.dib, nullptr);
  dlclose(module);
}

}  // namespace
