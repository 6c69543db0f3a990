/*
** Panel files on disk: the committed demo panel with one of each mistake, lookups
** without case, bitmaps 8- and 24-bit and broken ones, files that cannot be read,
** and --place's writing (the original kept, nothing written over a changed file or
** one another writer holds, the file's mode and owner kept, edits at once serialised).
*/
#include "bench/cli/panel_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "bench/base/error.h"
#include "bench/panelcfg/bitmap.h"
#include "tests/bench/panelcfg/bmp_fixture.h"
#include "tests/bench/panelcfg/diagnostics_check.h"

namespace fs = std::filesystem;
using namespace bench::panelcfg;

namespace {

// The macro is a string literal joined to the rest at compile time, so the fixture is found
// whatever folder the tests run in. The SIM/Aircraft/Demo/panel layout matters: default_gauges_dir
// works out the Gauges folder from it.
const std::string kDemo = MORVALTINE_SOURCE_DIR "/tests/bench/panelcfg/fixture/SIM/Aircraft/Demo/panel";

// A folder that lives as long as the object, removed with its contents even when a failed ASSERT
// returns early. The path depends on the seed and the test's name alone, so two objects alive at
// once in one test would share it, and the second would wipe the first's files. Tests that loop
// therefore make theirs inside the loop body.
struct TempDir {
  fs::path path;
  TempDir() {
    path = fs::temp_directory_path() /
           ("panelcfg-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The same name can come up again in a later run, so whatever an interrupted run left there
    // goes first; the tests that count the folder's files rely on it starting empty.
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
  std::string file(const std::string& name, const std::string& bytes) const {
    // Binary keeps "\r\n" byte for byte. The stream is a temporary, closed at the end of this
    // statement, so the bytes are in the file before its path is returned.
    std::ofstream(path / name, std::ios::binary) << bytes;
    return (path / name).string();
  }
};

// A file that cannot be opened reads as an empty string and not as an error, so a missing file
// shows up as a failed comparison in the caller.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The span borrows the string's storage. A temporary such as b24.substr(...) may be passed because
// it lives until the end of the full expression that decodes it; a span kept longer than that
// would dangle.
std::span<const uint8_t> bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// The same steps as a real run: parse the text, look up on disk the files it names, then let
// resolve add what only the lookups can tell.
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
  const panelcfg_test::Expected expected[] = {
      {5, S::error, "window-gap", "Window03 comes after a gap"},
      {10, S::note, "position-ignored", "position= and window_pos= both given: window_pos wins"},
      {15, S::error, "key-misspelt",
       "guage01 is not a key the simulator reads, so this gauge is never loaded"},
      {16, S::note, "dot-form", "Gauges/Other.gau is there: write Other!Clock"},
      {16, S::note, "gauge-number-gap", "skip gauge01"},
      {17, S::warning, "gauge-stretched", "makes Morvaltine 22.0 % wider"},
      {17, S::note, "module-not-installed", "(1 other line names it too)"},
      {18, S::warning, "duplicate-key", "duplicate key gauge03"},
      {19, S::warning, "gauge-clipped", "gauge05 reaches 60 past the edge of Window00 (640 x 480)"},
      {19, S::note, "gauge-overlap", "gauge05 overlaps gauge03 (line 17)"},

      {26, S::error, "module-gauge", "the module has no gauge Radio; it has Morvaltine"},
      /* gauge00 is 418 x 366 in a window 363 high: 3 pixels of rounding, no warning */
      {28, S::warning, "section-broken", "broken section header '[Window 02)'"},
      {30, S::warning, "window-no-size", "[Window03] has neither size_mm= nor a bitmap"},
      {33, S::note, "vcockpit", "drawn as texture $VC01, 512 x 512 pixels, 1 gauge; no pixel_size="},
  };
  panelcfg_test::expect_diagnostics(p, expected);
  /* MAIN.bmp is main.bmp on disk, 24-bit; radio.bmp 8-bit, 76 x 66, so size_mm=418 is 418 x 363 */
  EXPECT_EQ(fs::path(p.window(0)->bitmap_path).filename(), "main.bmp");
  // The height follows from the bitmap's proportions: 418 / 76 = 5.5, and 5.5 x 66 = 363.
  EXPECT_EQ(p.window(1)->height, 363);
  EXPECT_EQ(fs::path(p.window(0)->gauges[0].found).filename(), "Other.gau");
  EXPECT_EQ(p.window(0)->gauges[1].tried.size(), 6u);
  // The title keeps the file's single byte 0xE9 (é in Latin-1) with no conversion to UTF-8. The
  // escape ends before the g because g is no hexadecimal digit.
  EXPECT_EQ(p.window(1)->title, "Radio stack (r\xe9glage)");
}

TEST(panel_files, names_are_found_without_case_and_an_exact_one_wins) {
  TempDir d;
  fs::create_directories(d.path / "Sub");
  d.file("Sub/Main.BMP", "x");
  // A backslash separates folders as a slash does, and folder and file are both matched without
  // case. The result carries the names as they stand on disk, Main.BMP here, not as they were
  // asked for.
  EXPECT_EQ(fs::path(bench::find_nocase(d.path.string(), "sub\\MAIN.bmp")).filename(), "Main.BMP");
  EXPECT_EQ(bench::find_nocase(d.path.string(), "missing.bmp"), "");
  // Worked out from the path's text, since no such folder needs to exist: without panel.cfg,
  // panel, NAME and Aircraft, SIM is left, and Gauges goes under it.
  EXPECT_EQ(bench::default_gauges_dir("SIM/Aircraft/NAME/panel/panel.cfg"), "SIM/Gauges");
}

TEST(panel_files, bitmaps_of_8_and_24_bits_with_black_transparent) {
  using fixtures::Rgb;
  // Three pixels are 9 bytes and a BMP row is padded to a multiple of 4, here 12, so a decoder
  // that overlooked the padding would get the second row wrong.
  std::string b24 =
      fixtures::bmp24(3, 2, {{255, 0, 0}, {0, 0, 0}, {0, 0, 255}, {1, 2, 3}, {0, 255, 0}, {9, 9, 9}});
  auto image = decode_bitmap(bytes(b24));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 3);
  EXPECT_EQ(image->height, 2);
  // Four bytes a pixel, red, green, blue and alpha, in the order given to bmp24. Exact black alone
  // becomes transparent: {0, 0, 0} gets alpha 0, while the nearly black {1, 2, 3} stays at 255.
  const std::vector<uint8_t> expected24 = {255, 0, 0, 255, 0, 0,   0, 0,   0, 0, 255, 255,
                                           1,   2, 3, 255, 0, 255, 0, 255, 9, 9, 9,   255};
  EXPECT_EQ(image->rgba, expected24);
  // The last list holds palette indices, so 1, 0, 0, 1 comes out as colour, black, black, colour,
  // with the two blacks transparent.
  std::string b8 = fixtures::bmp8(2, 2, {{0, 0, 0}, {10, 20, 30}}, {1, 0, 0, 1});
  auto eight = decode_bitmap(bytes(b8));
  ASSERT_TRUE(eight);
  const std::vector<uint8_t> expected8 = {10, 20, 30, 255, 0, 0, 0, 0, 0, 0, 0, 0, 10, 20, 30, 255};
  EXPECT_EQ(eight->rgba, expected8);

  // The header is whole but promises 5 bytes more than there are, so the size must be checked
  // before the pixels are read.
  auto cut = decode_bitmap(bytes(b24.substr(0, b24.size() - 5)));
  ASSERT_FALSE(cut);
  EXPECT_NE(cut.why().find("cut short"), std::string::npos) << cut.why();
  // Twenty bytes end inside the width field, which starts at offset 18, so the header itself is
  // incomplete. The wording is left open; there must just be a reason.
  auto header = decode_bitmap(bytes(b24.substr(0, 20)));
  ASSERT_FALSE(header);
  EXPECT_NE(header.why(), "");
  auto gif = decode_bitmap(bytes("GIF89a not a bitmap at all"));
  ASSERT_FALSE(gif);
  EXPECT_NE(gif.why().find("not a bitmap the bench reads"), std::string::npos) << gif.why();
}

TEST(panel_files, a_panel_that_cannot_be_read_is_named_with_the_reason_and_one_of_1_mib_is_read) {
  TempDir d;
  fs::create_directories(d.path / "dir");
  // This file and the next stand on either side of the limit, one byte over it and exactly on it.
  // Their contents do not matter, as they are read and never parsed.
  d.file("big.cfg", std::string(bench::kMaxPanelCfgBytes + 1, ';'));
  d.file("full.cfg", std::string(bench::kMaxPanelCfgBytes, ';'));
  struct Case {
    std::string path;
    const char* says; /* null: read whole */
  } cases[] = {
      {(d.path / "missing.cfg").string(), "no such file"},
      {(d.path / "dir").string(), "a directory"},
      {(d.path / "big.cfg").string(), "is larger than 1 MiB"},
      {(d.path / "full.cfg").string(), nullptr}, /* 1 MiB exactly */
  };
  for (const Case& c : cases) {
    try {
      const size_t size = bench::read_panel_cfg(c.path).size();
      // Reached when nothing was thrown, so a row that expects a message fails here. The size
      // comparison below catches a file read only in part.
      EXPECT_EQ(c.says, nullptr) << c.path;
      EXPECT_EQ(size, fs::file_size(c.path));
    } catch (const bench::BenchError& e) {
      // An ASSERT and not an EXPECT: it must leave the test here, because a null says would go
      // into std::string::find below.
      ASSERT_NE(c.says, nullptr) << e.what();
      EXPECT_EQ(e.exit_status(), 2);
      EXPECT_NE(std::string(e.what()).find(c.path), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
}

TEST(panel_files, a_broken_or_missing_bitmap_is_a_diagnostic_naming_it) {
  TempDir d;
  std::string b24 = fixtures::bmp24(2, 2, {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}});
  // Two pixels are 6 bytes, padded to 8 a row, so the file is 54 bytes of headers + 2 x 8 = 70;
  // without the last 4 it is the 66 of the expected message.
  d.file("cut.bmp", b24.substr(0, b24.size() - 4));
  d.file("text.bmp", "hello");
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
      {11, "cannot read bitmap folder.bmp: a directory, not a file"},
      {13, "bitmap none.bmp not found in the panel's folder"},
  };
  // Looks for one matching warning per row and lets other diagnostics pass, such as those about a
  // window without a size.
  for (auto& [line, text] : expected) {
    bool seen = false;
    for (const Diagnostic& diag : p.diagnostics)
      if (diag.line == line && diag.severity == Severity::warning &&
          diag.message.find(text) != std::string::npos)
        seen = true;
    EXPECT_TRUE(seen) << line << ": " << text;
  }
  // With no size_mm= and no readable bitmap there is nothing to take a size from, so the width
  // stays 0.
  for (const Window& w : p.windows) EXPECT_EQ(w.width, 0);
}

TEST(panel_files, an_edit_keeps_the_original_and_never_an_earlier_copy_is_lost) {
  TempDir d;
  const std::string cfg = d.file("panel.cfg", "one\r\n");
  // The second argument is the text the caller read, which must still be the file's content; the
  // third replaces it. The return value is the path of the copy kept.
  EXPECT_EQ(bench::write_edited_panel(cfg, "one\r\n", "two\r\n"), cfg + ".orig");
  EXPECT_EQ(slurp(cfg), "two\r\n");
  EXPECT_EQ(slurp(cfg + ".orig"), "one\r\n");
  // .orig is taken, so the copy goes to the next free name. Each copy holds the text just before
  // its edit, so .orig remains the oldest.
  EXPECT_EQ(bench::write_edited_panel(cfg, "two\r\n", "three\r\n"), cfg + ".orig1");
  EXPECT_EQ(slurp(cfg + ".orig"), "one\r\n");
  EXPECT_EQ(slurp(cfg + ".orig1"), "two\r\n");
  /* changed since it was read: nothing written, no copy made */
  EXPECT_THROW(bench::write_edited_panel(cfg, "what was read\r\n", "four\r\n"), bench::BenchError);
  EXPECT_EQ(slurp(cfg), "three\r\n");
  EXPECT_FALSE(fs::exists(cfg + ".orig2"));
  size_t files = 0;
  for ([[maybe_unused]] auto& e : fs::directory_iterator(d.path)) ++files;
  // panel.cfg, .orig and .orig1.
  EXPECT_EQ(files, 3u); /* no temporary left */
}

/* A run lists each folder once: a file that appears in a folder after it was
   listed is not seen by a case-blind lookup of the same run, and a name already
   looked up is not looked up again. */
TEST(panel_files, a_run_lists_each_folder_once) {
  TempDir d;
  d.file("First.gau", "x");
  bench::PanelFileFinder finder(d.path.string(), (d.path / "none").string());
  // Each call parses a new panel but asks the same finder, so its folder listings carry over from
  // call to call. The map's key is the name as the panel writes it, FIRST and not First; at()
  // throws if it is absent.
  auto found = [&](const std::string& cfg, const std::string& file) {
    return finder.look_up(parse_panel(cfg)).gauges.at(file).found;
  };
  const std::string head = "[Window Titles]\nWindow00=A\n[Window00]\nsize_mm=9,9\n";
  EXPECT_NE(found(head + "gauge00=FIRST!A, 0, 0\n", "FIRST"), "");
  // Must come after the first lookup, which is what makes the finder list the folder. Created
  // earlier, the file would be in that listing and the next check would fail.
  d.file("Later.gau", "x");
  EXPECT_EQ(found(head + "gauge00=LATER!A, 0, 0\n", "LATER"), "");
  /* a fresh run sees it */
  EXPECT_NE(bench::look_up_panel_files(parse_panel(head + "gauge00=LATER!A, 0, 0\n"), d.path.string(), "")
                .gauges.at("LATER")
                .found,
            "");
}

namespace {

/* the names in a folder, sorted */
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // A directory iterator gives no particular order, and callers compare the whole list.
  std::sort(names.begin(), names.end());
  return names;
}

unsigned mode_of(const std::string& path) {
  // The mask leaves the nine permission bits, without set-user-ID, set-group-ID and sticky.
  return static_cast<unsigned>(fs::status(path).permissions()) & 0777;
}

}  // namespace

TEST(panel_files, an_edit_that_cannot_be_written_safely_writes_nothing_and_keeps_no_copy) {
  struct Case {
    const char* name;
    unsigned mode;
    std::function<void(const std::string& cfg)> meanwhile; /* just before the new file goes in */
    int status;
    const char* says;
    const char* left; /* what the file then holds */
  } cases[] = {
      {"read-only", 0444, {}, 2, "panel.cfg is read-only (mode 0444); nothing written (--force", "one\r\n"},
      {"written in place meanwhile", 0644,
       [](const std::string& cfg) { std::ofstream(cfg, std::ios::binary) << "theirs\r\n"; }, 1,
       "was written by another program while this edit was written; its version is back", "theirs\r\n"},
      {"replaced meanwhile", 0644,
       [](const std::string& cfg) {
         // The rename puts a different file under the name, where the case above changes the same
         // file in place; a check that looked only at the file already open would miss this one.
         std::ofstream(cfg + ".theirs", std::ios::binary) << "theirs\r\n";
         fs::rename(cfg + ".theirs", cfg);
       },
       1, "was written by another program", "theirs\r\n"},
  };
  for (const Case& c : cases) {
    TempDir d;
    const std::string cfg = d.file("panel.cfg", "one\r\n");
    // After the contents are written, since a file of mode 0444 could not be opened for writing by
    // an ordinary user.
    fs::permissions(cfg, static_cast<fs::perms>(c.mode));
    try {
      bench::write_edited_panel(cfg, "one\r\n", "two\r\n", false, [&](bench::EditStep s) {
        // The callback runs at several steps and acts at one. The read-only case has an empty
        // function, and calling that would throw.
        if (s == bench::EditStep::new_file_written && c.meanwhile) c.meanwhile(cfg);
      });
      ADD_FAILURE() << c.name << ": written";
    } catch (const bench::BenchError& e) {
      EXPECT_EQ(e.exit_status(), c.status) << c.name;
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.name << ": " << e.what();
    }
    EXPECT_EQ(slurp(cfg), c.left) << c.name;
    // No .orig and no temporary: a refused edit also takes back the copy it had made.
    EXPECT_EQ(names_in(d.path), std::vector<std::string>{"panel.cfg"}) << c.name;
  }
}

TEST(panel_files, another_writer_holding_the_lock_is_said_and_nothing_written) {
  TempDir d;
  const std::string cfg = d.file("panel.cfg", "one\r\n");
  // A flock belongs to the open file description, so the writer's own open of the file conflicts
  // with this one even within one process, and no child is needed.
  int fd = ::open(cfg.c_str(), O_RDONLY);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  try {
    bench::write_edited_panel(cfg, "one\r\n", "two\r\n");
    ADD_FAILURE() << "written";
  } catch (const bench::BenchError& e) {
    EXPECT_NE(std::string(e.what()).find("is being written by another program ("), std::string::npos)
        << e.what();
    EXPECT_NE(std::string(e.what()).find("holds the file's lock"), std::string::npos) << e.what();
  }
  ::close(fd);
  EXPECT_EQ(slurp(cfg), "one\r\n");
  EXPECT_EQ(names_in(d.path), std::vector<std::string>{"panel.cfg"});
}

TEST(panel_files, an_edit_keeps_the_files_mode_and_owner_and_force_writes_a_read_only_one) {
  // Of the three modes 0444 is the one that needs force; the others show that a file closed to
  // other users stays closed.
  for (unsigned mode : {0600u, 0444u, 0640u}) {
    TempDir d;
    const std::string cfg = d.file("panel.cfg", "one\r\n");
    fs::permissions(cfg, static_cast<fs::perms>(mode));
    const bool give_away = ::geteuid() == 0; /* only the administrator can */
    if (give_away) {
      // Plain numbers, so no such accounts need to exist.
      ASSERT_EQ(::chown(cfg.c_str(), 1234, 5678), 0);
    }
    EXPECT_EQ(bench::write_edited_panel(cfg, "one\r\n", "two\r\n", true), cfg + ".orig");
    EXPECT_EQ(slurp(cfg), "two\r\n");
    // The edit puts in a new file, which would otherwise have the writer's owner and default mode;
    // the copy must match as well.
    for (const std::string& f : {cfg, cfg + ".orig"}) {
      EXPECT_EQ(mode_of(f), mode) << f;
      struct stat st {};
      ASSERT_EQ(::stat(f.c_str(), &st), 0);
      if (give_away) {
        EXPECT_EQ(std::pair(st.st_uid, st.st_gid), std::pair(1234u, 5678u)) << f;
      }
    }
  }
}

/* Twenty edits at once of one file, each adding a line of its own: each either
   succeeds or fails saying why, and none that succeeded is lost, i.e. each one's
   result is either the final file or what a later one kept as its original. */
TEST(panel_files, edits_at_once_lose_no_update) {
  TempDir d;
  const std::string cfg = d.file("panel.cfg", "start\r\n");
  constexpr int kWriters = 20;
  std::vector<pid_t> children;
  for (int k = 0; k < kWriters; ++k) {
    // A child that reads before another has written holds an outdated original, and its write must
    // be refused as changed.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      try {
        std::string original = bench::read_panel_cfg(cfg);
        bench::write_edited_panel(cfg, original, original + "line " + std::to_string(k) + "\r\n");
        // _exit runs no destructors: a normal exit path through the test would have the child's
        // TempDir delete the folder while the others still use it.
        _exit(0);
      } catch (const bench::BenchError& e) {
        // 10 is a refusal with an expected exit status; 3, another status, and 4, another
        // exception, fail the test in the parent.
        _exit(e.exit_status() == 1 || e.exit_status() == 2 ? 10 : 3);
      } catch (...) {
        _exit(4);
      }
    }
    children.push_back(child);
  }
  int succeeded = 0;
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 10)) << status;
    succeeded += WEXITSTATUS(status) == 0;
  }
  EXPECT_GE(succeeded, 1);
  /* every version written is read by the next: the copies and the file are a chain */
  std::vector<std::string> versions = {slurp(cfg)};
  for (const std::string& name : names_in(d.path)) {
    ASSERT_TRUE(name == "panel.cfg" || name.rfind("panel.cfg.orig", 0) == 0) << name; /* no temporary left */
    if (name != "panel.cfg") versions.push_back(slurp(d.path / name));
  }
  // Each success leaves one copy, plus the file itself: three successes make panel.cfg, .orig,
  // .orig1 and .orig2, four versions.
  EXPECT_EQ(static_cast<int>(versions.size()), succeeded + 1);
  // Edits only add text, so sorting by length restores the order in which they were made.
  std::sort(versions.begin(), versions.end(), [](auto& a, auto& b) { return a.size() < b.size(); });
  EXPECT_EQ(versions.front(), "start\r\n");
  for (size_t i = 1; i < versions.size(); ++i) {
    // rfind from position 0 tests for a prefix. Two edits made from the same original would have
    // equally many lines, and neither would begin with the other.
    EXPECT_EQ(versions[i].rfind(versions[i - 1], 0), 0u) << "version " << i << " lost the one before";
    // Version i holds the start line and i added ones, so version 2 has three line ends.
    EXPECT_EQ(std::count(versions[i].begin(), versions[i].end(), '\n'), static_cast<long>(i + 1));
  }
}
