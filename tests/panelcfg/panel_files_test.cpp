/*
** Panel files on disk: the committed demo panel with one of each mistake, lookups
** without case, bitmaps 8- and 24-bit and broken ones, files that cannot be read,
** and --place's writing (the original kept, nothing written over a changed file).
*/
#include "bench/cli/panel_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "bench/base/error.h"
#include "bench/panelcfg/bitmap.h"
#include "tests/panelcfg/bmp_fixture.h"
#include "tests/panelcfg/diagnostics_check.h"

namespace fs = std::filesystem;
using namespace bench::panelcfg;

namespace {

// The macro must expand to a string literal, since it is joined to the path by literal
// concatenation.
const std::string kDemo = MORVALTINE_SOURCE_DIR "/tests/panelcfg/fixture/SIM/Aircraft/Demo/panel";

// A folder owned by one test and removed with its contents when the object goes out of scope.
// Create it only inside a test body: the name uses current_test_info(), which is null when no test
// is running.
struct TempDir {
  fs::path path;
  TempDir() {
    path = fs::temp_directory_path() /
           ("panelcfg-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that was broken off can leave a folder of the same name, and its files would upset
    // tests that count or look for files.
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
  // Binary mode keeps CRLF and bitmap bytes as given on Windows too. The stream is a temporary, so
  // the file is closed before its path is returned. A folder within name must exist already.
  std::string file(const std::string& name, const std::string& bytes) const {
    std::ofstream(path / name, std::ios::binary) << bytes;
    return (path / name).string();
  }
};

// A file that cannot be opened reads as an empty string, so compare the result with text that is
// not empty.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Only a view: the string must outlive it. A temporary passed in place lives until the end of the
// whole call expression, long enough for decode_bitmap.
std::span<const uint8_t> bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Reads the demo panel through the real file lookups. The module's gauge list is filled in by hand
// before resolve, so the gauge-name check does not depend on an installed module.
Panel read_demo() {
  const std::string cfg = kDemo + "/panel.cfg";
  Panel p = parse_panel(bench::read_panel_cfg(cfg));
  PanelLookups l = bench::look_up_panel_files(p, kDemo, bench::default_gauges_dir(cfg));
  l.module_gauges = {"Morvaltine"};
  l.module_known = true;
  resolve(p, l);
  return p;
}

}  // namespace

TEST(panel_files, the_demo_panel_has_each_mistake_at_its_line) {
  Panel p = read_demo();
  using S = Severity;
  // Compared by line, severity, code and part of the message. Several lines earn two diagnostics,
  // such as 16, where the dotted form is a warning and the skipped number a note.
  const panelcfg_test::Expected expected[] = {
      {5, S::error, "window-gap", "Window03 comes after a gap"},
      {10, S::note, "position-ignored", "position= and window_pos= both given: window_pos wins"},
      {15, S::error, "key-misspelt",
       "guage01 is not a key the simulator reads, so this gauge is never loaded"},
      {16, S::warning, "dot-form", "Gauges/Other.gau is there: write Other!Clock"},
      {16, S::note, "gauge-number-gap", "skip gauge01"},
      {17, S::warning, "gauge-stretched", "makes Morvaltine 22.0 % wider"},
      {17, S::note, "module-not-installed", "(1 other line names it too)"},
      {18, S::warning, "duplicate-key", "duplicate key gauge03"},
      {19, S::warning, "gauge-clipped", "gauge05 reaches outside Window00 (640 x 480)"},
      {19, S::note, "gauge-overlap", "gauge05 overlaps gauge03 (line 17)"},

      {26, S::error, "module-gauge", "the module has no gauge Radio; it has Morvaltine"},
      {26, S::warning, "gauge-clipped", "gauge00 reaches outside Window01 (418 x 363)"},
      {28, S::error, "section-broken", "broken section header '[Window 02)'"},
      {30, S::error, "window-no-size", "[Window03] has neither size_mm= nor a bitmap"},
      {33, S::note, "vcockpit", "virtual-cockpit texture"},
  };
  panelcfg_test::expect_diagnostics(p, expected);
  /* MAIN.bmp is main.bmp on disk, 24-bit; radio.bmp 8-bit, 76 x 66, so size_mm=418 is 418 x 363 */
  EXPECT_EQ(fs::path(p.window(0)->bitmap_path).filename(), "main.bmp");
  // The bitmap is 76 x 66, and 418 / 76 = 5.5, so the height is 66 * 5.5 = 363.
  EXPECT_EQ(p.window(1)->height, 363);
  EXPECT_EQ(fs::path(p.window(0)->gauges[0].found).filename(), "Other.gau");
  EXPECT_EQ(p.window(0)->gauges[1].tried.size(), 6u);
  EXPECT_EQ(p.window(1)->title, "Radio stack (r\xe9glage)");
}

TEST(panel_files, names_are_found_without_case_and_an_exact_one_wins) {
  TempDir d;
  fs::create_directories(d.path / "Sub");
  d.file("Sub/Main.BMP", "x");
  // Both the folder and the file differ in case and the separator is a backslash, as panels write
  // it. The result carries the name as it is on disk.
  EXPECT_EQ(fs::path(bench::find_nocase(d.path.string(), "sub\\MAIN.bmp")).filename(), "Main.BMP");
  EXPECT_EQ(bench::find_nocase(d.path.string(), "missing.bmp"), "");
  // Worked out from the path alone: up from panel.cfg through panel, NAME and Aircraft to SIM,
  // then down to Gauges.
  EXPECT_EQ(bench::default_gauges_dir("SIM/Aircraft/NAME/panel/panel.cfg"), "SIM/Gauges");
}

TEST(panel_files, bitmaps_of_8_and_24_bits_with_black_transparent) {
  using fixtures::Rgb;
  // Three pixels take 9 bytes, and BMP pads a row to a multiple of four, so 12. A decoder that
  // forgot the padding would read the second row shifted.
  std::string b24 =
      fixtures::bmp24(3, 2, {{255, 0, 0}, {0, 0, 0}, {0, 0, 255}, {1, 2, 3}, {0, 255, 0}, {9, 9, 9}});
  auto image = decode_bitmap(bytes(b24), nullptr);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 3);
  EXPECT_EQ(image->height, 2);
  // Four bytes a pixel, in the order the pixels were given. Pure black gets alpha 0 and its colour
  // stays 0; 1,2,3 is nearly black but remains opaque.
  const std::vector<uint8_t> expected24 = {255, 0, 0, 255, 0, 0,   0, 0,   0, 0, 255, 255,
                                           1,   2, 3, 255, 0, 255, 0, 255, 9, 9, 9,   255};
  EXPECT_EQ(image->rgba, expected24);
  // The last list holds palette indexes: 1 is the colour 10,20,30 and 0 is black, which turns
  // transparent just as in 24-bit images.
  std::string b8 = fixtures::bmp8(2, 2, {{0, 0, 0}, {10, 20, 30}}, {1, 0, 0, 1});
  auto eight = decode_bitmap(bytes(b8), nullptr);
  ASSERT_TRUE(eight);
  const std::vector<uint8_t> expected8 = {10, 20, 30, 255, 0, 0, 0, 0, 0, 0, 0, 0, 10, 20, 30, 255};
  EXPECT_EQ(eight->rgba, expected8);

  std::string why;
  // The last row ends in 3 bytes of padding, so dropping 5 bytes also takes 2 from the pixels.
  EXPECT_FALSE(decode_bitmap(bytes(b24.substr(0, b24.size() - 5)), &why));
  EXPECT_NE(why.find("cut short"), std::string::npos) << why;
  // Twenty bytes end inside the headers, which take 14 + 40, so there is no full size to read.
  EXPECT_FALSE(decode_bitmap(bytes(b24.substr(0, 20)), &why));
  EXPECT_NE(why, "");
  EXPECT_FALSE(decode_bitmap(bytes("GIF89a not a bitmap at all"), &why));
  EXPECT_NE(why.find("not a bitmap the bench reads"), std::string::npos) << why;
}

TEST(panel_files, a_panel_that_cannot_be_read_is_named_with_the_reason) {
  TempDir d;
  fs::create_directories(d.path / "dir");
  // One byte over the limit, to test the boundary itself.
  d.file("big.cfg", std::string(bench::kMaxPanelCfgBytes + 1, ';'));
  struct Case {
    std::string path;
    const char* says;
  } cases[] = {
      {(d.path / "missing.cfg").string(), "no such file"},
      {(d.path / "dir").string(), "a directory"},
      {(d.path / "big.cfg").string(), "is larger than 1 MiB"},
  };
  for (const Case& c : cases) {
    try {
      bench::read_panel_cfg(c.path);
      // Reached only if the read returned normally, which is a failure for these paths.
      ADD_FAILURE() << c.path;
    } catch (const bench::BenchError& e) {
      EXPECT_EQ(e.exit_status(), 2);
      EXPECT_NE(std::string(e.what()).find(c.path), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
}

TEST(panel_files, a_broken_or_missing_bitmap_is_a_diagnostic_naming_it) {
  TempDir d;
  std::string b24 = fixtures::bmp24(2, 2, {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}});
  // Two pixels are 6 bytes, padded to 8 a row, so the whole file is 54 + 2 * 8 = 70 bytes, and
  // cutting 4 leaves the 66 in the expected message.
  d.file("cut.bmp", b24.substr(0, b24.size() - 4));
  d.file("text.bmp", "hello");
  // A folder with a bitmap's name is found by the lookup but cannot be read, so it is reported
  // differently from a missing file.
  fs::create_directories(d.path / "folder.bmp");
  const std::string cfg =
      "[Window Titles]\nWindow00=A\nWindow01=B\nWindow02=C\nWindow03=D\n"
      "[Window00]\nfile=cut.bmp\n[Window01]\nfile=text.bmp\n[Window02]\nfile=folder.bmp\n[Window03]\nfile="
      "none.bmp\n";
  Panel p = parse_panel(cfg);
  resolve(p, bench::look_up_panel_files(p, d.path.string(), d.path.string()));
  std::vector<std::pair<int, std::string>> expected = {
      {7, "cannot read bitmap cut.bmp: cut short: 66 bytes where its header asks for 70"},
      {9, "cannot read bitmap text.bmp: not a bitmap the bench reads"},
      {11, "cannot read bitmap folder.bmp: cannot read bitmap"},
      {13, "bitmap none.bmp not found in the panel's folder"},
  };
  for (auto& [line, text] : expected) {
    bool seen = false;
    for (const Diagnostic& diag : p.diagnostics)
      if (diag.line == line && diag.severity == Severity::warning &&
          diag.message.find(text) != std::string::npos)
        seen = true;
    EXPECT_TRUE(seen) << line << ": " << text;
  }
  // With no size_mm to fall back on, a bitmap that gives no size leaves the window at 0.
  for (const Window& w : p.windows) EXPECT_EQ(w.width, 0);
}

TEST(panel_files, an_edit_keeps_the_original_and_never_an_earlier_copy_is_lost) {
  TempDir d;
  const std::string cfg = d.file("panel.cfg", "one\r\n");
  // The second argument is the text as it was read, to be compared with the file before writing;
  // the return value is the path of the copy that was kept.
  EXPECT_EQ(bench::write_edited_panel(cfg, "one\r\n", "two\r\n"), cfg + ".orig");
  EXPECT_EQ(slurp(cfg), "two\r\n");
  EXPECT_EQ(slurp(cfg + ".orig"), "one\r\n");
  // .orig is taken, so the copy gets the next free name and the very first text stays where it
  // was.
  EXPECT_EQ(bench::write_edited_panel(cfg, "two\r\n", "three\r\n"), cfg + ".orig1");
  EXPECT_EQ(slurp(cfg + ".orig"), "one\r\n");
  EXPECT_EQ(slurp(cfg + ".orig1"), "two\r\n");
  /* changed since it was read: nothing written, no copy made */
  EXPECT_THROW(bench::write_edited_panel(cfg, "what was read\r\n", "four\r\n"), bench::BenchError);
  EXPECT_EQ(slurp(cfg), "three\r\n");
  // The refusal has to come before the copy is made, or failed attempts would leave copies behind.
  EXPECT_FALSE(fs::exists(cfg + ".orig2"));
  size_t files = 0;
  for ([[maybe_unused]] auto& e : fs::directory_iterator(d.path)) ++files;
  // The three are panel.cfg, .orig and .orig1.
  EXPECT_EQ(files, 3u); /* no temporary left */
}
