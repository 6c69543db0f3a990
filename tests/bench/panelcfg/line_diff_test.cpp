/*
** The runs a diff shows: the fewest lines removed and added, each run where it is.
*/
#include "bench/panelcfg/line_diff.h"

#include <gtest/gtest.h>

#include "bench/panelcfg/edit.h"
#include "bench/panelcfg/edit_ops.h"

using namespace bench::panelcfg;

namespace {

std::vector<std::string> lines(const char* letters) {
  std::vector<std::string> out;
  for (const char* c = letters; *c; ++c) out.emplace_back(1, *c);
  return out;
}

std::string shown(const std::vector<LineRun>& runs) {
  std::string out;
  for (const LineRun& r : runs)
    out += "[" + std::to_string(r.a0) + "," + std::to_string(r.a1) + ")>[" + std::to_string(r.b0) + "," +
           std::to_string(r.b1) + ") ";
  return out;
}

}  // namespace

TEST(changed_runs, are_the_fewest_lines_removed_and_added) {
  struct Case {
    const char *a, *b, *runs;
  } cases[] = {
      {"abc", "abc", ""},
      {"abc", "abxc", "[2,2)>[2,3) "},
      {"abc", "xabcy", "[0,0)>[0,1) [3,3)>[4,5) "},
      {"abcdef", "abXcdeYf", "[2,2)>[2,3) [5,5)>[6,7) "},
      {"abcdef", "acdf", "[1,2)>[1,1) [4,5)>[3,3) "},
      {"abcdef", "aXcdYYf", "[1,2)>[1,2) [4,5)>[4,6) "},
      {"", "ab", "[0,0)>[0,2) "},
      {"ab", "", "[0,2)>[0,0) "},
      {"abab", "baba", "[0,1)>[0,0) [4,4)>[3,4) "},
      /* the walk's ties: removals before additions, as the paper's example goes */
      {"ABCABBA", "CBABAC", "[0,2)>[0,0) [3,3)>[1,2) [5,6)>[4,4) [7,7)>[5,6) "},
  };
  for (const Case& c : cases)
    EXPECT_EQ(shown(changed_runs(lines(c.a), lines(c.b))), c.runs) << c.a << " > " << c.b;
}

TEST(changed_runs, a_window_added_is_two_hunks_in_the_diff) {
  std::string panel = "[Window Titles]\nWindow00=Main\n\n[Window00]\nsize_mm=640,480\n";
  for (int i = 0; i < 20; ++i) panel += "gauge" + std::to_string(10 + i) + "=Other!G, 0, 0\n";
  const LineChange e = add_window(parse_panel(panel), {"R", 10, 10, false});
  ASSERT_EQ(e.error, "");
  EXPECT_EQ(
      unified_diff(panel, e.text, "panel.cfg"),
      "--- panel.cfg\n+++ panel.cfg\n"
      "@@ -1,5 +1,6 @@\n [Window Titles]\n Window00=Main\n+Window01=R\n \n [Window00]\n size_mm=640,480\n"
      "@@ -23,3 +24,9 @@\n gauge27=Other!G, 0, 0\n gauge28=Other!G, 0, 0\n gauge29=Other!G, 0, 0\n+\n"
      "+[Window01]\n+size_mm=10,10\n+window_pos=0.990,0.987\n+window_size=0.010,0.013\n+visible=1\n");
}

TEST(changed_runs, past_the_bound_on_the_work_are_one_run) {
  /* every other line of 4000 changed: 4000 edits over 16001 diagonals is past the
     4 Mi positions kept for the walk back */
  std::vector<std::string> a, b;
  for (int i = 0; i < 4000; ++i) {
    a.push_back(std::to_string(i));
    b.push_back(i % 2 ? "x" + std::to_string(i) : std::to_string(i));
  }
  b.push_back("end");
  EXPECT_EQ(shown(changed_runs(a, b)), "[1,4000)>[1,4001) ");
  /* a few changes in as many lines are walked */
  b = a;
  b[10] = "y";
  b.insert(b.begin() + 3000, "z");
  EXPECT_EQ(shown(changed_runs(a, b)), "[10,11)>[10,11) [3000,3000)>[3000,3001) ");
}
