/*
** The child behind a remote source, played by small shell scripts that speak the
** protocol: what it writes on standard error reaches the output a line at a time,
** CR dropped and bounded per call; when it ends, its last lines come with the
** message; one that falls silent is ended and said so.
*/
#include "bench/cli/child_source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench/core/gauge_source.h"

namespace {

constexpr const char* kHello =
    R"({"protocol":"morvaltine-frames 1","ok":true,"gauge":"G","areas":[],"bitmaps":[],)"
    R"("variables":[],"keys":[],"sounds":[],"log":[]})";
constexpr const char* kReply = R"({"ok":true,"variables":[],"keys":[],"sounds":[],"log":[]})";

/* A child that says hello, then runs `per_request` for each request line (its
   reply is the script's to write). */
bench::ChildCommand script_child(const std::string& per_request) {
  const std::string script =
      "printf '%s\\n' '" + std::string(kHello) + "'; while IFS= read -r line; do " + per_request + "; done";
  bench::ChildCommand c;
  c.argv = {"/bin/sh", "-c", script, "sh"};
  c.what = "the test's child";
  c.start_timeout = std::chrono::seconds(10);
  return c;
}

std::string reply() { return "printf '%s\\n' '" + std::string(kReply) + "'"; }

struct Opened {
  bench::VariableStore variables;
  std::vector<std::string> log, output;
  std::unique_ptr<bench::GaugeSource> source;
  explicit Opened(bench::ChildCommand c, bool to_log = false) {
    if (!to_log) c.output = [this](const std::string& line) { output.push_back(line); };
    source = bench::open_child_source(c, variables, log);
  }
};

TEST(child_source, the_childs_standard_error_reaches_the_output_a_line_at_a_time) {
  struct Case {
    const char* what;
    std::string writes; /* shell commands, on standard error */
    std::vector<std::string> lines;
  } cases[] = {
      {"two lines", "printf 'one\\ntwo\\n' >&2", {"one", "two"}},
      {"a Windows program's lines lose their CR", "printf 'one\\r\\ntwo\\r\\n' >&2", {"one", "two"}},
      {"empty lines are left out", "printf '\\n\\nthree\\n' >&2", {"three"}},
      {"a byte that is no text is shown as an escape", "printf 'a\\001b\\n' >&2", {"a\\x01b"}},
  };
  for (const Case& c : cases) {
    Opened o(script_child(c.writes + "; " + reply()));
    o.source->run_frame();
    EXPECT_EQ(o.output, c.lines) << c.what;
    EXPECT_TRUE(o.log.empty()) << c.what;
  }
  /* with no output given, the session's log takes them */
  Opened logged(script_child("printf 'hello\\n' >&2; " + reply()), true);
  logged.source->run_frame();
  EXPECT_EQ(logged.log, std::vector<std::string>{"module: hello"});
}

TEST(child_source, a_call_passes_on_a_bounded_number_of_lines_and_counts_the_rest) {
  const size_t extra = 7;
  const std::string many = "i=0; while [ $i -lt " + std::to_string(bench::kOutputLinesPerCall + extra) +
                           " ]; do echo line $i >&2; i=$((i+1)); done; " + reply();
  Opened o(script_child(many));
  o.source->run_frame();
  ASSERT_EQ(o.output.size(), bench::kOutputLinesPerCall + 1);
  EXPECT_EQ(o.output.front(), "line 0");
  EXPECT_EQ(o.output[bench::kOutputLinesPerCall - 1],
            "line " + std::to_string(bench::kOutputLinesPerCall - 1));
  EXPECT_EQ(o.output.back(), "... 7 more line(s) of the module's output not shown");
  /* the next call has its own bound */
  o.output.clear();
  o.source->run_frame();
  EXPECT_EQ(o.output.size(), bench::kOutputLinesPerCall + 1);

  /* a line without end is cut */
  Opened wide(script_child("head -c 5000 /dev/zero | tr '\\0' x >&2; echo >&2; " + reply()));
  wide.source->run_frame();
  ASSERT_FALSE(wide.output.empty());
  EXPECT_EQ(wide.output.front(), std::string(bench::kMaxOutputLine, 'x') + "...");
}

TEST(child_source, a_child_that_ends_keeps_its_last_lines_for_the_message) {
  Opened o(script_child("for i in 1 2 3 4 5 6 7 8; do echo l$i >&2; done; exit 1"));
  try {
    o.source->run_frame();
    FAIL() << "the child ended";
  } catch (const bench::ModuleStopped& e) {
    EXPECT_STREQ(e.what(), "the test's child has stopped (exit status 1)");
    EXPECT_EQ(e.messages(), "l3 | l4 | l5 | l6 | l7 | l8") << "the last " << bench::kChildMessageLines;
    EXPECT_FALSE(e.crash()) << "no call record: nothing of the module's is known";
    EXPECT_EQ(e.exit_status(), 3);
  }
  /* and every later call says the same at once */
  EXPECT_THROW(o.source->run_frame(), bench::ModuleStopped);
}

TEST(child_source, a_child_that_falls_silent_is_ended_and_said_so) {
  Opened o(script_child("exec sleep 60"));
  try {
    o.source->run_frame();
    FAIL() << "the child was silent";
  } catch (const bench::ModuleStopped& e) {
    /* ended here: not "killed by SIGKILL", which would blame someone else */
    EXPECT_STREQ(e.what(), "the test's child did not answer within 2 s: ended it");
  }
}

TEST(child_source, a_child_that_cannot_start_or_load_is_an_error_of_status_2) {
  bench::ChildCommand gone = script_child(reply());
  gone.argv = {"/nonexistent/child"};
  bench::VariableStore variables;
  std::vector<std::string> log;
  try {
    bench::open_child_source(gone, variables, log);
    FAIL();
  } catch (const bench::BenchError& e) {
    EXPECT_EQ(e.exit_status(), 2);
  }
  bench::ChildCommand quits = script_child(reply());
  quits.argv = {"/bin/sh", "-c", "echo 'no such module' >&2; exit 2", "sh"};
  try {
    bench::open_child_source(quits, variables, log);
    FAIL();
  } catch (const bench::ModuleStopped&) {
    FAIL() << "a child that never said hello ran no module";
  } catch (const bench::BenchError& e) {
    EXPECT_EQ(e.exit_status(), 2);
    EXPECT_STREQ(e.what(), "the test's child has stopped (exit status 2): no such module");
  }
}

}  // namespace
