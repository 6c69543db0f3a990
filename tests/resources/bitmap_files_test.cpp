/*
** The generator's output: the Windows resource script and bitmap files, and the
** native table source. Both must come out byte-identical on every run.
*/
#include "resources/bitmap_files.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "resources/bitmap_set.h"
#include "resources/dib.h"

namespace {

// Runs the generator in memory and compares its output with the bitmaps make_dib draws and with
// the order of bitmap_ids. The tests rely on position: the bitmap files come first, in identifier
// order, and the resource script is last. The native table is checked as source text, by searching
// it, and is not compiled here.
std::string text_of(const art::OutputFile& f) { return std::string(f.bytes.begin(), f.bytes.end()); }

TEST(bitmap_files, resource_script_sets_the_language_then_names_each_bitmap_by_number) {
  std::vector<art::OutputFile> files = art::win32_files();
  ASSERT_EQ(files.size(), 19u);
  ASSERT_EQ(files.back().name, "bitmaps.rc");
  std::istringstream rc(text_of(files.back()));
  std::string line;
  std::vector<std::string> statements;
  // Blank lines and // comment lines are dropped, so 19 statements remain: the LANGUAGE line and
  // one for each of the 18 bitmaps. That is why identifier i is matched with statement i + 1.
  while (std::getline(rc, line))
    if (!line.empty() && line.rfind("//", 0) != 0) statements.push_back(line);
  ASSERT_EQ(statements.size(), 19u);
  EXPECT_EQ(statements[0], "LANGUAGE 0x0A, 0x03");
  const std::vector<uint32_t>& ids = art::bitmap_ids();
  for (size_t i = 0; i < ids.size(); ++i) {
    char want[64];
    std::snprintf(want, sizeof want, "0x%04X BITMAP \"0x%04X.bmp\"", ids[i], ids[i]);
    EXPECT_EQ(statements[i + 1], want);
    // Offset 15 skips the number, the word BITMAP, two spaces and the opening quote (6 + 6 + 2 +
    // 1), leaving the 10 characters of a name such as 0x1100.bmp.
    EXPECT_EQ(files[i].name, std::string(want + 15, 10));
  }
}

TEST(bitmap_files, each_bmp_file_is_a_file_header_in_front_of_the_dib) {
  std::vector<art::OutputFile> files = art::win32_files();
  const std::vector<uint32_t>& ids = art::bitmap_ids();
  for (size_t i = 0; i < ids.size(); ++i) {
    const std::vector<uint8_t>& b = files[i].bytes;
    std::vector<uint8_t> dib = art::make_dib(ids[i]);
    ASSERT_EQ(b.size(), dib.size() + 14) << files[i].name;
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(dib::read_u32(b, 2), b.size());
    EXPECT_EQ(dib::read_u32(b, 6), 0u);
    EXPECT_EQ(dib::read_u32(b, 10), 14u + 40u + 1024u) << "pixels follow the colour table";
    EXPECT_TRUE(std::equal(dib.begin(), dib.end(), b.begin() + 14)) << files[i].name;
  }
}

TEST(bitmap_files, native_table_lists_every_bitmap_by_identifier_and_ends_with_zero) {
  std::string src = art::native_table_source();
  size_t at = src.find("MorvaltineBitmaps[] = {");
  ASSERT_NE(at, std::string::npos);
  EXPECT_NE(src.find("extern \"C\" __attribute__((visibility(\"default\"))) const MODULE_BITMAP"),
            std::string::npos);
  for (uint32_t id : art::bitmap_ids()) {
    char row[64];
    std::snprintf(row, sizeof row, "{0x%04X, sizeof kDib0x%04X - 1, kDib0x%04X}", id, id, id);
    // The search starts at the last row found, so a row out of order counts as missing. After a
    // miss the position stays put and later rows are still checked.
    size_t found = src.find(row, at);
    EXPECT_NE(found, std::string::npos) << row;
    at = found == std::string::npos ? at : found;
  }
  EXPECT_NE(src.find("{0, 0, nullptr}", at), std::string::npos);
}

TEST(bitmap_files, generating_twice_gives_identical_files) {
  EXPECT_EQ(art::native_table_source(), art::native_table_source());
  std::vector<art::OutputFile> a = art::win32_files(), b = art::win32_files();
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].name, b[i].name);
    EXPECT_EQ(a[i].bytes, b[i].bytes) << a[i].name;
  }
}

TEST(bitmap_files, generated_text_names_no_folders) {
  std::string rc = text_of(art::win32_files().back());
  // The search starts at the first line break, so slashes in the script's first line are allowed
  // but a later one fails.
  EXPECT_EQ(rc.find('/', rc.find('\n')), std::string::npos);
  EXPECT_EQ(rc.find('\\'), std::string::npos);
  std::string src = art::native_table_source();
  EXPECT_EQ(src.find("/work"), std::string::npos);
  EXPECT_EQ(src.find(MORVALTINE_SOURCE_DIR), std::string::npos);
}

}  // namespace
