/*
** The reader every panel check goes through: names joined and bounded to the
** simulator's folder, found without case, each file read and each folder listed
** once a run, one budget; the disk as a source, links that lead out refused.
*/
#include "bench/panelcfg/panel_source.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "bench/cli/disk_source.h"

namespace {

using bench::panelcfg::Found;
using bench::panelcfg::MemorySource;
using bench::panelcfg::PanelReader;
namespace fs = std::filesystem;

// The join works on the text alone. A base of Aircraft/A/panel has three folders to give up: two
// .. leave Aircraft, so ..\..\B\panel\x.bmp lands in Aircraft/B/panel, while a fourth is refused.
// In a/../../../../../x the first .. only cancels a, three use up the base and the fifth climbs
// out.
TEST(panel_reader, a_name_is_joined_inside_the_simulators_folder_or_refused) {
  struct Case {
    const char* base;
    const char* name;
    const char* path;   /* null: refused */
    const char* reason; /* part of why */
  } cases[] = {
      {"Aircraft/A/panel", "main.bmp", "Aircraft/A/panel/main.bmp", ""},
      {"Aircraft/A/panel", "sub\\Main.BMP", "Aircraft/A/panel/sub/Main.BMP", ""},
      {"Aircraft/A/panel", "..\\..\\B\\panel\\x.bmp", "Aircraft/B/panel/x.bmp", ""},
      {"Aircraft/A/panel", ".\\x.bmp", "Aircraft/A/panel/x.bmp", ""},
      {"Aircraft/A/panel", "..\\..\\..\\..\\etc\\passwd", nullptr, "climbs out"},
      {"Aircraft/A/panel", "a/../../../../../x", nullptr, "climbs out"},
      {"", "..", nullptr, "climbs out"},
      {"Gauges", "../..", nullptr, "climbs out"},
      {"Gauges", "..", "", ""},
      {"Aircraft/A/panel", "/etc/passwd", nullptr, "absolute"},
      {"Aircraft/A/panel", "\\\\server\\share\\x.bmp", nullptr, "absolute"},
      {"Aircraft/A/panel", "C:\\Windows\\x.bmp", nullptr, "drive"},
      {"Aircraft/A/panel", "c:x.bmp", nullptr, "drive"},
  };
  for (const Case& c : cases) {
    auto got = PanelReader::join(c.base, c.name);
    // The pointer decides, not the text: Gauges with .. expects an empty path, which is the
    // simulator's folder itself and is accepted.
    if (c.path) {
      ASSERT_TRUE(got) << c.name << ": " << got.why();
      EXPECT_EQ(*got, c.path) << c.name;
    } else {
      ASSERT_FALSE(got) << c.name << " gave " << *got;
      // A refused row needs a reason that is not empty, since an empty one would be found in
      // whatever message came back.
      EXPECT_NE(got.why().find(c.reason), std::string::npos) << c.name << ": " << got.why();
    }
  }
}

/* A source that counts what it is asked. */
class CountingSource : public MemorySource {
 public:
  // The count goes up before the call is passed on, so a read that fails is counted too.
  bench::Result<std::string> read(const std::string& path, size_t limit) override {
    ++reads[path];
    return MemorySource::read(path, limit);
  }
  std::optional<std::vector<bench::panelcfg::FolderEntry>> list(const std::string& path) override {
    ++listings[path];
    return MemorySource::list(path);
  }
  // Keyed by the path exactly as the reader asks for it, so one folder asked for in two spellings
  // would show as two entries.
  std::map<std::string, int> reads, listings;
};

// Three equal rounds: the second and third have to be answered from what the reader kept, or the
// counts at the end rise above 1.
TEST(panel_reader, names_are_found_without_case_and_each_file_and_folder_is_reached_once) {
  CountingSource source;
  source.add("Aircraft/A/panel/Main.BMP", "bitmap");
  source.add("Aircraft/A/panel/main.bmp", "exact");
  source.add("Gauges/Clock.gau", "module");
  PanelReader reader(source);
  for (int i = 0; i < 3; ++i) {
    // The last part matches main.bmp exactly, and that beats Main.BMP although M sorts before m;
    // MAIN.bmp below matches neither exactly and so gets Main.BMP.
    Found f = reader.find("aircraft/a/PANEL/main.bmp");
    EXPECT_EQ(f.path, "Aircraft/A/panel/main.bmp");
    EXPECT_EQ(reader.find("Aircraft/A/panel/MAIN.bmp").path, "Aircraft/A/panel/Main.BMP")
        << "of names that differ in case only, the first in byte order";
    EXPECT_EQ(reader.find("gauges/clock.GAU").path, "Gauges/Clock.gau");
    EXPECT_TRUE(reader.find("Gauges").folder);
    EXPECT_EQ(reader.find("Gauges/Clock.gau/x").path, "") << "a file is no folder";
    EXPECT_EQ(reader.find("Gauges/None.gau").path, "");
    auto bytes = reader.read("Gauges/Clock.gau", 100);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(**bytes, "module");
  }
  EXPECT_EQ(source.reads["Gauges/Clock.gau"], 1);
  for (const auto& [folder, n] : source.listings) EXPECT_EQ(n, 1) << folder;
  EXPECT_EQ(source.listings.size(), 5u); /* "", Aircraft, Aircraft/A, Aircraft/A/panel, Gauges */
}

// The sums against 1000: a.bmp takes 600, b.bmp would make 1200 and is refused without being
// charged, picture x makes 900, picture y would make 1100, and the last 100 fills the budget
// exactly, which is still allowed.
TEST(panel_reader, one_budget_for_what_a_run_reads_and_decodes) {
  MemorySource source;
  source.add("a.bmp", std::string(600, 'a'));
  source.add("b.bmp", std::string(600, 'b'));
  PanelReader reader(source, 1000);
  EXPECT_TRUE(reader.read("a.bmp", 4096));
  EXPECT_FALSE(reader.exceeded());
  auto b = reader.read("b.bmp", 4096);
  ASSERT_FALSE(b);
  EXPECT_EQ(b.why(), reader.past_budget());
  EXPECT_TRUE(reader.exceeded());
  EXPECT_TRUE(reader.spend(300, "picture x"));
  EXPECT_TRUE(reader.spend(300, "picture x")) << "the same picture decoded again is not counted twice";
  EXPECT_FALSE(reader.spend(200, "picture y"));
  EXPECT_TRUE(reader.spend(100));
  /* a read past its own limit is its own reason, not the budget's */
  PanelReader fresh(source, 1000);
  auto small = fresh.read("a.bmp", 10);
  ASSERT_FALSE(small);
  EXPECT_NE(small.why(), fresh.past_budget());
  EXPECT_FALSE(fresh.exceeded());
}

// The folder is named by process id, so test processes running side by side stay apart, but two of
// these alive at once in one process would share and empty the same folder.
struct TempDir {
  fs::path path;
  TempDir() : path(fs::temp_directory_path() / ("panel_source_" + std::to_string(::getpid()))) {
    fs::remove_all(path);
    fs::create_directories(path);
  }
  // Links are removed, not followed, so the link named up, which points back at this very folder,
  // does not lead the removal in a circle.
  ~TempDir() { fs::remove_all(path); }
  void file(const fs::path& name, const std::string& bytes) const {
    fs::create_directories((path / name).parent_path());
    std::ofstream(path / name, std::ios::binary) << bytes;
  }
};

TEST(disk_source, links_are_followed_only_while_they_stay_inside) {
  TempDir d;
  d.file("SIM/Aircraft/A/panel/panel.cfg", "[Window Titles]\n");
  d.file("SIM/Aircraft/Shared/main.bmp", "inside");
  d.file("secret.bmp", "outside");
  fs::create_symlink(d.path / "SIM/Aircraft/Shared/main.bmp", d.path / "SIM/Aircraft/A/panel/in.bmp");
  fs::create_symlink(d.path / "secret.bmp", d.path / "SIM/Aircraft/A/panel/out.bmp");
  // This link leads to the folder above SIM, so up/secret.bmp holds no .. for the join to refuse
  // and only the disk source can tell that it leaves.
  fs::create_directory_symlink(d.path, d.path / "SIM/Aircraft/A/panel/up");
  std::string cfg;
  bench::DiskSource source =
      bench::DiskSource::for_panel((d.path / "SIM/Aircraft/A/panel/panel.cfg").string(), "", cfg);
  EXPECT_EQ(cfg, "Aircraft/A/panel/panel.cfg");
  PanelReader reader(source);
  EXPECT_EQ(reader.find("Aircraft/A/panel", "IN.bmp").path, "Aircraft/A/panel/in.bmp");
  for (const char* name : {"out.bmp", "up/secret.bmp"}) {
    Found f = reader.find("Aircraft/A/panel", name);
    EXPECT_EQ(f.path, "") << name;
    // A refused name has an empty path just as a missing one has; the text in refused is what
    // tells them apart.
    EXPECT_NE(f.refused.find("link"), std::string::npos) << name << ": " << f.refused;
  }
  auto bytes = reader.read("Aircraft/A/panel/in.bmp", 100);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(**bytes, "inside");
}

TEST(disk_source, another_gauges_folder_stands_for_the_simulators) {
  TempDir d;
  d.file("SIM/Aircraft/A/panel/panel.cfg", "");
  d.file("SIM/gauges/Old.gau", "old");
  d.file("elsewhere/New.gau", "new");
  std::string cfg;
  bench::DiskSource source = bench::DiskSource::for_panel(
      (d.path / "SIM/Aircraft/A/panel/panel.cfg").string(), (d.path / "elsewhere").string(), cfg);
  PanelReader reader(source);
  EXPECT_EQ(reader.find("Gauges/new.gau").path, "Gauges/New.gau");
  // The other folder replaces the simulator's own and is not searched in addition to it: Old.gau
  // exists under SIM and still is not found.
  EXPECT_EQ(reader.find("Gauges/old.gau").path, "");
  EXPECT_EQ(fs::path(reader.shown("Gauges/New.gau")), (d.path / "elsewhere/New.gau").lexically_normal());
}

}  // namespace
