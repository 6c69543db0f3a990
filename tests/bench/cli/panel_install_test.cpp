/*
** --install: which module it copies (a Windows module given, else the one built for
** Windows near the bench), and what it does in a Gauges folder (a new file, the
** same bytes left alone, one that differs replaced and kept, one of another case
** found, a file that is no module or a missing folder refused), and its undoing.
*/
#include "bench/cli/panel_install.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/base/error.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using bench::testing::names_in;
using bench::testing::slurp;
using bench::testing::TempDir;

// Made by a separate Windows build, so it may be absent; the tests that install it skip themselves
// then.
const std::string kShipped = MORVALTINE_SOURCE_DIR "/build/win32/bin/Morvaltine.gau";

// An empty string means that nothing was thrown. Other exceptions pass through and fail the test.
std::string error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const bench::BenchError& e) {
    return e.what();
  }
  return "";
}

}  // namespace

TEST(panel_install, the_module_installed_is_the_windows_one_given_or_found_near_the_bench) {
  struct Case {
    const char* name;
    // A name ending in "=native" is created without that ending but with a native file's first
    // bytes, so a .gau that is no Windows module can be set up.
    std::vector<std::string> files; /* under the folder: "MZ..." a Windows module, else a native one */
    const char* module;
    const char* bench_dir;
    const char* installs; /* empty: refused */
  } cases[] = {
      {"a Windows module given", {"mine/Build.gau"}, "mine/Build.gau", "build/native/bin", "mine/Build.gau"},
      {"beside the native module",
       {"dev/Morvaltine.so", "dev/Morvaltine.gau", "build/win32/bin/Morvaltine.gau"},
       "dev/Morvaltine.so",
       "build/native/bin",
       "dev/Morvaltine.gau"},
      {"built for Windows beside the native bench",
       {"build/native/bin/Morvaltine.so", "build/win32/bin/Morvaltine.gau"},
       "build/native/bin/Morvaltine.so",
       "build/native/bin",
       "build/win32/bin/Morvaltine.gau"},
      /* a native file of the name is not a Windows module */
      {"a native file named .gau beside it is passed over",
       {"dev/Morvaltine.so", "dev/Morvaltine.gau=native", "build/win32/bin/Morvaltine.gau"},
       "dev/Morvaltine.so",
       "build/native/bin",
       "build/win32/bin/Morvaltine.gau"},
      {"none anywhere",
       {"build/native/bin/Morvaltine.so"},
       "build/native/bin/Morvaltine.so",
       "build/native/bin",
       ""},
  };
  for (const Case& c : cases) {
    TempDir d("panel-install");
    for (std::string f : c.files) {
      // Must be worked out before the next line cuts off the 7 characters of "=native", since the
      // name then ends in .gau like a Windows module's.
      const bool native = f.ends_with(".so") || f.ends_with("=native");
      if (f.ends_with("=native")) f.resize(f.size() - 7);
      // The literal is split because E is a hexadecimal digit and would be taken into the \x7f
      // escape. These few first bytes are enough for choosing a module; install_module asks for
      // more.
      d.file(f, native ? "\x7f"
                         "ELF"
                       : "MZ\x90");
    }
    const std::string module = (d.path / c.module).string();
    const std::string bench_dir = (d.path / c.bench_dir).string();
    if (*c.installs == '\0') {
      // The refusal names both places tried: beside the module given, then the win32 folder
      // parallel to the bench's own.
      const std::string why = error_of([&] { bench::module_to_install(module, bench_dir); });
      EXPECT_NE(why.find("--install copies the Windows module, which the simulator loads: " + module +
                         " is not one, and there is none at " +
                         (d.path / "build/native/bin/Morvaltine.gau").string() + ", " +
                         (d.path / "build/win32/bin/Morvaltine.gau").string()),
                std::string::npos)
          << c.name << ": " << why;
      continue;
    }
    std::string chosen;
    EXPECT_EQ(error_of([&] { chosen = bench::module_to_install(module, bench_dir); }), "") << c.name;
    // Both sides are normalised because the chosen path may reach a neighbouring folder through
    // "..", and only the place matters.
    EXPECT_EQ(fs::path(chosen).lexically_normal(), (d.path / c.installs).lexically_normal()) << c.name;
  }
}

TEST(panel_install, a_gauges_folder_gets_the_module_where_it_is_missing_or_differs) {
  if (!fs::exists(kShipped)) GTEST_SKIP() << "no " << kShipped << " (make gau)";
  const std::string shipped = slurp(kShipped);
  struct Case {
    const char* name;
    const char* standing; /* the file already in Gauges, or none */
    std::string holding;
    bool written, replaced;
    std::vector<std::string> after;
  } cases[] = {
      {"none there", nullptr, "", true, false, {"Morvaltine.gau"}},
      {"the same there", "Morvaltine.gau", shipped, false, false, {"Morvaltine.gau"}},
      {"another there", "Morvaltine.gau", "MZ old", true, true, {"Morvaltine.gau", "Morvaltine.gau.orig"}},
      {"another there in another case",
       "MORVALTINE.GAU",
       "MZ old",
       true,
       true,
       {"MORVALTINE.GAU", "MORVALTINE.GAU.orig"}},
  };
  for (const Case& c : cases)
    for (bool dry_run : {false, true}) {
      TempDir d("panel-install");
      fs::create_directories(d.path / "Gauges");
      if (c.standing) d.file(std::string("Gauges/") + c.standing, c.holding);
      // Taken before the install, as it serves twice: a dry run must leave the folder like this,
      // and so must the undoing.
      const std::vector<std::string> before = names_in(d.path / "Gauges");
      const bench::Installed done =
          bench::install_module(kShipped, (d.path / "Gauges").string(), false, dry_run);
      // A file found under another case is replaced under its own name, so MORVALTINE.GAU keeps
      // its capitals and no second file appears beside it.
      const fs::path at = d.path / "Gauges" / (c.standing ? c.standing : "Morvaltine.gau");
      EXPECT_EQ(fs::path(done.path), at) << c.name;
      // A dry run writes nothing but still reports in replaced what a real one would do, which is
      // why the next check does not depend on dry_run.
      EXPECT_EQ(done.written, c.written && !dry_run) << c.name << dry_run;
      EXPECT_EQ(done.replaced, c.replaced) << c.name;
      if (dry_run) {
        EXPECT_EQ(names_in(d.path / "Gauges"), before) << c.name;
        // Nothing was installed, so the contents, the kept copy and the undoing below do not
        // apply.
        continue;
      }
      EXPECT_EQ(slurp(at), shipped) << c.name;
      EXPECT_EQ(names_in(d.path / "Gauges"), c.after) << c.name;
      if (c.replaced) {
        // kept is the path of the copy of the old file, which undo_install needs to put it back.
        EXPECT_EQ(slurp(done.kept), c.holding) << c.name;
      }
      /* undone: what stood there before, and nothing else */
      bench::undo_install(done);
      // Where no file stood the module is removed; where one did, it returns under its name and
      // the .orig goes.
      EXPECT_EQ(names_in(d.path / "Gauges"), before) << c.name;
      if (c.standing) {
        EXPECT_EQ(slurp(at), c.holding) << c.name;
      }
    }
}

TEST(panel_install, what_cannot_be_installed_is_refused_with_nothing_written) {
  if (!fs::exists(kShipped)) GTEST_SKIP() << "no " << kShipped << " (make gau)";
  TempDir d("panel-install");
  fs::create_directories(d.path / "Gauges");
  // Starts with the MZ of a Windows module, so the first two bytes alone do not give it away and
  // the refusal has to come from a closer look at the contents.
  const std::string text = d.file("text.gau", "MZ but no more");
  const std::string gauges = (d.path / "Gauges").string();
  struct Case {
    const char* name;
    std::string from, gauges, says;
  } cases[] = {
      {"no module", text, gauges, "--install: " + text + " is not a module the simulator can load: "},
      {"no Gauges folder", kShipped, (d.path / "None").string(),
       "--install: no Gauges folder at " + (d.path / "None").string()},
  };
  for (const Case& c : cases) {
    EXPECT_NE(error_of([&] { bench::install_module(c.from, c.gauges, false, false); }).find(c.says),
              std::string::npos)
        << c.name;
    // The folder starts empty and must stay so in both cases, including the one that names a
    // different, missing folder.
    EXPECT_EQ(names_in(d.path / "Gauges"), std::vector<std::string>{}) << c.name;
  }
}
