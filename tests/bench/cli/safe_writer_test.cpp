/*
** The safe writer: every kind of advisory lock another program holds refuses the
** edit and names it where the system can; links are not parted from their other
** names unasked; a change at any step before the new file goes in is refused with
** nothing written; a signal that ends the run before the write leaves nothing behind.
*/
#include "bench/cli/safe_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bench/base/error.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using bench::EditStep;

namespace {

using bench::testing::names_in;
using bench::testing::slurp;
using bench::testing::TempDir;

bench::EditedFile panel(const std::string& path) { return {path, "panel.cfg", 1 << 20}; }

/* The message of the error the write throws, and its exit status; none when it wrote. */
std::optional<std::pair<std::string, int>> refusal(const std::function<void()>& write) {
  try {
    write();
  } catch (const bench::BenchError& e) {
    return std::pair{std::string(e.what()), e.exit_status()};
  }
  return std::nullopt;
}

/* A child process named `name` holding a lock on `path` until the object ends. */
class LockHolder {
 public:
  LockHolder(const std::string& path, const char* name, const std::function<bool(int fd)>& lock) {
    int ready[2], done[2];
    if (::pipe(ready) != 0 || ::pipe(done) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(done[1]);
      ::close(ready[0]);
      ::prctl(PR_SET_NAME, name);
      const int fd = ::open(path.c_str(), O_RDWR);
      const char ok = fd >= 0 && lock(fd) ? 'y' : 'n';
      (void)!::write(ready[1], &ok, 1);
      char c;
      (void)!::read(done[0], &c, 1); /* until the parent closes its end */
      _exit(0);
    }
    ::close(ready[1]);
    ::close(done[0]);
    release_ = done[1];
    char ok = 'n';
    locked_ = ::read(ready[0], &ok, 1) == 1 && ok == 'y';
    ::close(ready[0]);
  }
  ~LockHolder() {
    ::close(release_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  bool locked() const { return locked_; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool locked_ = false;
};

}  // namespace

TEST(safe_writer, a_lock_of_any_kind_held_by_another_program_refuses_the_edit_naming_it_where_told) {
  struct Case {
    const char* name;
    std::function<bool(int fd)> lock;
    bool named; /* whether the system says who holds it */
  } cases[] = {
      {"flock", [](int fd) { return ::flock(fd, LOCK_EX) == 0; }, true},
      {"lockf", [](int fd) { return ::lockf(fd, F_LOCK, 0) == 0; }, true},
      {"fcntl, the first byte only",
       [](int fd) {
         struct flock f {};
         f.l_type = F_WRLCK;
         f.l_whence = SEEK_SET;
         f.l_len = 1;
         return ::fcntl(fd, F_SETLK, &f) == 0;
       },
       true},
      {"fcntl past the end",
       [](int fd) {
         struct flock f {};
         f.l_type = F_WRLCK;
         f.l_whence = SEEK_SET;
         f.l_start = 4096;
         return ::fcntl(fd, F_SETLK, &f) == 0;
       },
       true},
      /* a lock of the open file, not of a process: the system does not say whose */
      {"open file description lock",
       [](int fd) {
         struct flock f {};
         f.l_type = F_WRLCK;
         f.l_whence = SEEK_SET;
         return ::fcntl(fd, F_OFD_SETLK, &f) == 0;
       },
       false},
  };
  for (const Case& c : cases) {
    TempDir d("safe-writer");
    const std::string cfg = d.file("panel.cfg", "one\r\n");
    LockHolder holder(cfg, "lockholder", c.lock);
    ASSERT_TRUE(holder.locked()) << c.name;
    auto refused = refusal([&] { bench::write_edited_file(panel(cfg), "one\r\n", "two\r\n"); });
    ASSERT_TRUE(refused) << c.name << ": written";
    const std::string expected =
        c.named
            ? "is being written by another program (lockholder, process " + std::to_string(holder.pid()) +
                  ", which holds the file's lock); nothing written"
            : std::string("is being written by another program (it holds the file's lock); nothing written");
    EXPECT_NE(refused->first.find(expected), std::string::npos) << c.name << ": " << refused->first;
    EXPECT_EQ(refused->second, 2) << c.name;
    EXPECT_EQ(slurp(cfg), "one\r\n") << c.name;
    EXPECT_EQ(names_in(d.path), std::vector<std::string>{"panel.cfg"}) << c.name;
  }
}

/* While an edit holds the file, a program taking a POSIX lock is kept out too. */
TEST(safe_writer, a_program_taking_a_posix_lock_waits_for_the_edit) {
  TempDir d("safe-writer");
  const std::string cfg = d.file("panel.cfg", "one\r\n");
  bool kept_out = false;
  bench::write_edited_file(panel(cfg), "one\r\n", "two\r\n", false, [&](EditStep s) {
    if (s != EditStep::new_file_written) return;
    LockHolder other(cfg, "other", [](int fd) { return ::lockf(fd, F_TLOCK, 0) == 0; });
    kept_out = !other.locked();
  });
  EXPECT_TRUE(kept_out);
  EXPECT_EQ(slurp(cfg), "two\r\n");
}

TEST(safe_writer, a_link_is_not_parted_from_its_other_names_unless_forced) {
  struct Case {
    const char* name;
    /* makes SIM/Aircraft/A/panel/panel.cfg a second name of `shared`; returns the message's part */
    std::function<std::string(const fs::path& shared, const fs::path& link)> make;
  } cases[] = {
      {"symbolic link",
       [](const fs::path& shared, const fs::path& link) {
         fs::create_symlink(shared, link);
         return "panel.cfg is a symbolic link to " + fs::canonical(shared).string() + ": edit that one";
       }},
      {"relative symbolic link",
       [](const fs::path& shared, const fs::path& link) {
         fs::create_symlink("../../B/panel/panel.cfg", link);
         return "panel.cfg is a symbolic link to " + fs::canonical(shared).string() + ": edit that one";
       }},
      {"hard link",
       [](const fs::path& shared, const fs::path& link) {
         fs::create_hard_link(shared, link);
         return "panel.cfg has 1 other name (a hard link: " + shared.lexically_normal().string() +
                "): an edit here would give it a panel.cfg of its own and leave the other with the old text";
       }},
  };
  for (const Case& c : cases)
    for (bool force : {false, true}) {
      TempDir d("safe-writer");
      const fs::path shared = d.file("SIM/Aircraft/B/panel/panel.cfg", "one\r\n");
      const fs::path link = d.path / "SIM/Aircraft/A/panel/panel.cfg";
      fs::create_directories(link.parent_path());
      const std::string says = c.make(shared, link);
      auto refused =
          refusal([&] { bench::write_edited_file(panel(link.string()), "one\r\n", "two\r\n", force); });
      EXPECT_EQ(slurp(shared), "one\r\n") << c.name << force;
      if (!force) {
        ASSERT_TRUE(refused) << c.name << ": written";
        EXPECT_NE(refused->first.find(says), std::string::npos) << c.name << ": " << refused->first;
        EXPECT_NE(refused->first.find("nothing written"), std::string::npos) << c.name;
        EXPECT_EQ(names_in(link.parent_path()), std::vector<std::string>{"panel.cfg"}) << c.name;
        continue;
      }
      ASSERT_FALSE(refused) << c.name << ": " << refused->first;
      /* the name gets a file of its own; what it shared stays as it was */
      EXPECT_FALSE(fs::is_symlink(link)) << c.name;
      EXPECT_EQ(fs::hard_link_count(link), 1u) << c.name;
      EXPECT_EQ(slurp(link), "two\r\n") << c.name;
      EXPECT_EQ(slurp(link.string() + ".orig"), "one\r\n") << c.name;
      EXPECT_EQ(names_in(link.parent_path()), (std::vector<std::string>{"panel.cfg", "panel.cfg.orig"}))
          << c.name;
    }
}

/* A change made at any step before the new file is written is refused with
   nothing on disk; one made after it is put back (exit status 1). */
TEST(safe_writer, a_change_at_each_step_is_refused_and_nothing_is_left) {
  struct Case {
    const char* name;
    std::optional<EditStep> at; /* none: before the write starts */
    unsigned mode;
    int status;
    const char* says;
  } cases[] = {
      {"before the write", std::nullopt, 0644, 2, "changed since it was read; nothing written"},
      /* the change is what to say first: --force would not help */
      {"before the write, read-only", std::nullopt, 0444, 2, "changed since it was read; nothing written"},
      {"once locked", EditStep::checked, 0644, 2, "changed since it was read; nothing written"},
      {"once the copy is kept", EditStep::original_kept, 0644, 2,
       "changed since it was read; nothing written"},
      {"once the new file is written", EditStep::new_file_written, 0644, 1,
       "was written by another program while this edit was written"},
  };
  for (const Case& c : cases) {
    TempDir d("safe-writer");
    const std::string cfg = d.file("panel.cfg", "one\r\n");
    auto theirs = [&] { std::ofstream(cfg, std::ios::binary) << "theirs\r\n"; };
    if (!c.at) theirs();
    fs::permissions(cfg, static_cast<fs::perms>(c.mode));
    auto refused = refusal([&] {
      bench::write_edited_file(panel(cfg), "one\r\n", "two\r\n", false, [&](EditStep s) {
        if (c.at == s) theirs();
      });
    });
    ASSERT_TRUE(refused) << c.name << ": written";
    EXPECT_NE(refused->first.find(c.says), std::string::npos) << c.name << ": " << refused->first;
    EXPECT_EQ(refused->second, c.status) << c.name;
    EXPECT_EQ(slurp(cfg), "theirs\r\n") << c.name;
    EXPECT_EQ(names_in(d.path), std::vector<std::string>{"panel.cfg"}) << c.name;
  }
}

namespace {

bool caught = false;
void note_signal(int) { caught = true; }

}  // namespace

/* A signal that comes while the edit is under way ends the run before the new file
   goes in, with nothing written and no copy; a program that catches it is told so. */
TEST(safe_writer, a_signal_before_the_write_leaves_no_copy_and_no_edit) {
  struct Case {
    const char* name;
    int signal;
    EditStep at;
    bool handled; /* the program catches the signal and goes on */
  } cases[] = {
      {"SIGTERM once locked", SIGTERM, EditStep::checked, false},
      {"SIGTERM once the copy is kept", SIGTERM, EditStep::original_kept, false},
      {"SIGTERM just before the new file goes in", SIGTERM, EditStep::new_file_written, false},
      {"SIGINT just before the new file goes in", SIGINT, EditStep::new_file_written, false},
      {"SIGHUP once the copy is kept", SIGHUP, EditStep::original_kept, false},
      {"SIGTERM caught", SIGTERM, EditStep::new_file_written, true},
  };
  for (const Case& c : cases) {
    TempDir d("safe-writer");
    const std::string cfg = d.file("panel.cfg", "one\r\n");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (c.handled) std::signal(c.signal, note_signal);
      auto refused = refusal([&] {
        bench::write_edited_file(panel(cfg), "one\r\n", "two\r\n", false, [&](EditStep s) {
          if (s == c.at) ::kill(::getpid(), c.signal);
        });
      });
      const bool told = refused && refused->first.find(
                                       "interrupted by a signal before the new file went "
                                       "in; nothing written") != std::string::npos;
      _exit(told && caught ? 10 : refused ? 11 : 12);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (c.handled) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 10) << c.name << ": " << status;
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << c.name << ": " << status;
    }
    EXPECT_EQ(slurp(cfg), "one\r\n") << c.name;
    EXPECT_EQ(names_in(d.path), std::vector<std::string>{"panel.cfg"}) << c.name;
  }
}

TEST(safe_writer, a_new_file_goes_only_where_nothing_stands) {
  TempDir d("safe-writer");
  const std::string gau = (d.path / "Morvaltine.gau").string();
  bench::write_file_where_none_is(gau, "module", "MZ new");
  EXPECT_EQ(slurp(gau), "MZ new");
  auto refused = refusal([&] { bench::write_file_where_none_is(gau, "module", "MZ other"); });
  ASSERT_TRUE(refused);
  EXPECT_NE(
      refused->first.find("cannot write module " + gau + ": something stands there now; nothing written"),
      std::string::npos)
      << refused->first;
  EXPECT_EQ(slurp(gau), "MZ new");
  EXPECT_EQ(names_in(d.path), std::vector<std::string>{"Morvaltine.gau"});
}
