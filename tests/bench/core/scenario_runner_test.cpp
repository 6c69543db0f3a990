/*
** The scenario runner step by step: each step's outcome as data, effects through
** the caller's callbacks, and a runner on a session that is already live.
*/
#include "bench/core/scenario_runner.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "bench/core/scenario.h"
#include "bench/core/session.h"

using bench::LiveSession;
using bench::ScenarioRunner;
using bench::StepResult;
using Status = bench::StepResult::Status;

namespace {

// MORVALTINE_BIN_DIR has to be a macro holding a string literal: the path is joined to it by
// literal concatenation at compile time.
constexpr const char* kModule = MORVALTINE_BIN_DIR "/Morvaltine.so";

// Results keep the order of the commands, and step() without a limit gives one result per command,
// so r[i] below is the outcome of command i counted from 0. A failed or error result does not end
// the loop; the tests rely on that to look at steps after one.
std::vector<StepResult> run_all(ScenarioRunner& runner) {
  std::vector<StepResult> out;
  while (!runner.done()) out.push_back(runner.step());
  return out;
}

}  // namespace

// No write_png callback is set, so the closing png has nothing to write through, while json = true
// decides the form in which dump comes back. Nothing is printed: the dump text is read from the
// result's output.
TEST(scenario_runner, steps_report_their_line_and_what_was_expected_and_found) {
  bench::Session session(kModule);
  LiveSession live(session, LiveSession::Start::bare);
  bench::ScenarioEffects effects;
  effects.json = true;
  ScenarioRunner runner(live,
                        bench::parse_scenario("expect text 2 \"118.25\"\n"
                                              "frame 2\n"
                                              "expect text 2 \"999.99\"\n"
                                              "click 20 20\n"
                                              "dump\n"
                                              "expect image 24 1\n"
                                              "png out.png\n",
                                              "s.scn"),
                        "s.scn", effects);
  auto r = run_all(runner);
  // Fatal on purpose, since the indexing below would otherwise run past the end of the vector.
  ASSERT_EQ(r.size(), 7u);
  EXPECT_EQ(r[0].status, Status::failed);
  // An expectation ahead of the first frame counts as failed, not as an error, and the reason
  // takes the place of the found value.
  EXPECT_EQ(r[0].actual, "no frame has been run yet");
  EXPECT_EQ(r[1].status, Status::ok);
  EXPECT_EQ(r[2].status, Status::failed);
  EXPECT_EQ(r[2].line, 3);
  EXPECT_EQ(r[2].expected, "\"999.99\"");
  EXPECT_EQ(r[2].actual, "\"118.25\"");
  ASSERT_EQ(r[3].status, Status::ok);
  // Checked fatally because the next line reads notes[0].
  ASSERT_FALSE(r[3].notes.empty());
  EXPECT_EQ(r[3].notes[0], "click (20, 20): area 10 com1_whole_inc, 1 call(s)");
  // rfind with position 0 can match at the very start and nowhere else, so this is a prefix test
  // that leaves the rest of the JSON free to change.
  EXPECT_EQ(r[4].output.rfind("{\"gauge\":", 0), 0u) << r[4].output;
  EXPECT_EQ(r[4].output.back(), '\n');
  EXPECT_EQ(r[5].status, Status::ok) << "the last element, 24, is addressed: " << r[5].actual;
  /* no PNG writer given: the run cannot go on, and says why */
  EXPECT_EQ(r[6].status, Status::error);
  EXPECT_EQ(r[6].exit_status, 2);
  EXPECT_NE(r[6].message.find("cannot write PNG"), std::string::npos) << r[6].message;
}

/* A sound call is the file and the flags it was played with: either one wrong fails. */
TEST(scenario_runner, a_sound_call_expectation_checks_the_file_and_the_flags) {
  bench::Session session(kModule);
  LiveSession live(session, LiveSession::Start::bare);
  ScenarioRunner runner(live,
                        bench::parse_scenario("frame\n"
                                              "click 350 335\n" /* the power switch clicks */
                                              "frame\n"
                                              "expect sound_call \"sound\\\\click2.wav\" 0x20001\n"
                                              "expect sound_call \"sound\\\\click2.wav\" 0x20000\n"
                                              "expect sound_call \"sound\\\\click3.wav\" 0x20001\n",
                                              "s.scn"),
                        "s.scn", bench::ScenarioEffects{});
  auto r = run_all(runner);
  ASSERT_EQ(r.size(), 6u);
  // The sound expectations are commands 3 to 5, after frame, click and frame, and all three look
  // at the same sound call.
  EXPECT_EQ(r[3].status, Status::ok) << r[3].expected << " / " << r[3].actual;
  EXPECT_EQ(r[4].status, Status::failed) << "the flags differ";
  // The C++ literal's four backslashes are two in the scenario and one once parsed, and the found
  // value is reported with that one. Flags are reported in hexadecimal.
  EXPECT_EQ(r[4].actual, "\"sound\\click2.wav\" 0x20001");
  EXPECT_EQ(r[5].status, Status::failed) << "the file differs";
}

// The comparison callback judges the live frame itself, so one scenario gives both outcomes: the
// picture after frame 2 matches, and the click at (55, 20) changes the text so that the second
// comparison fails.
TEST(scenario_runner, pictures_go_through_the_callers_callbacks) {
  bench::Session session(kModule);
  LiveSession live(session, LiveSession::Start::bare);
  // Captured by reference in the callbacks, so both vectors have to outlive the runner.
  std::vector<std::string> written, compared;
  bench::ScenarioEffects effects;
  effects.write_png = [&](LiveSession&, const std::string& file) { written.push_back(file); };
  effects.expect_png = [&](LiveSession& l, const std::string& file) {
    compared.push_back(file);
    bench::GoldenResult g;
    // at(2) counts from 0 and is the element that scenario lines call 3.
    g.ok = l.frame().elements.at(2).text == "121.50";
    if (!g.ok) g.expected = "golden", g.actual = "other";
    return g;
  };
  ScenarioRunner runner(live,
                        bench::parse_scenario("png early.png\nexpect png early.png\nframe 2\npng a.png\n"
                                              "expect png a.png\nclick 55 20\nframe\nexpect png b.png\n",
                                              "s.scn"),
                        "s.scn", effects);
  auto r = run_all(runner);
  ASSERT_EQ(r.size(), 8u);
  EXPECT_EQ(r[0].status, Status::error);
  // A png before any frame is an error of the step, and the callback is not reached: early.png is
  // missing from the written list checked at the end.
  EXPECT_EQ(r[0].message, "s.scn:1: png before any frame");
  EXPECT_EQ(r[1].status, Status::failed);
  EXPECT_EQ(r[4].status, Status::ok);
  EXPECT_EQ(r[7].status, Status::failed);
  EXPECT_EQ(r[7].line, 8);
  EXPECT_EQ(r[7].expected, "golden");
  EXPECT_EQ(written, (std::vector<std::string>{"a.png"}));
  // Likewise the early expect png fails without calling the comparison.
  EXPECT_EQ(compared, (std::vector<std::string>{"a.png", "b.png"}));
}

TEST(scenario_runner, a_scenario_loaded_into_a_live_session_goes_on_from_its_frame_into_its_journal) {
  bench::Session session(kModule);
  // The default start already accounts for one frame; with the tick below the journal stands at
  // frame 2 when the scenario begins.
  LiveSession live(session);
  live.tick({});
  ScenarioRunner runner(live,
                        bench::parse_scenario("expect text 3 \"121.50\"\npress 20 20\nframe 10\nrelease\n"
                                              "expect text 3 \"123.50\"\n",
                                              "load.scn"),
                        "load.scn", {});
  for (const StepResult& r : run_all(runner)) EXPECT_EQ(r.status, Status::ok) << "line " << r.line;
  std::string j = live.journal().text();
  // The two earlier frames and the scenario's own commands form one run of text. The expect lines
  // leave no trace, otherwise one would stand between frame 2 and press.
  EXPECT_NE(j.find("\nframe 2\npress 20 20\nframe 10\nrelease\n"), std::string::npos) << j;
}

TEST(scenario_runner, a_long_frame_command_runs_in_slices_each_a_step_of_its_own) {
  bench::Session session(kModule);
  LiveSession live(session, LiveSession::Start::bare);
  ScenarioRunner runner(live, bench::parse_scenario("frame 250\nframe 3\n", "s.scn"), "s.scn", {});
  struct Slice {
    bool more;
    int line;
    // Counted over the whole session, not per command: the last slice runs 3 frames and ends at
    // 250 + 3 = 253.
    uint64_t frames;
  } slices[] = {{true, 1, 100}, {true, 1, 200}, {false, 1, 250}, {false, 2, 253}};
  for (const Slice& s : slices) {
    StepResult r = runner.step(100);
    EXPECT_EQ(r.status, Status::ok);
    EXPECT_EQ(r.more, s.more);
    EXPECT_EQ(r.line, s.line);
    EXPECT_EQ(live.frames_run(), s.frames);
  }
  EXPECT_TRUE(runner.done());
  /* sliced or not, the journal holds the frames as one count */
  EXPECT_NE(live.journal().text().find("\nframe 253\n"), std::string::npos) << live.journal().text();
}

TEST(scenario_runner, run_refuses_a_scenario_with_no_command) {
  // The process id keeps test processes running at the same time out of each other's directory.
  std::string dir = testing::TempDir() + "/runner_empty_" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the bench reads it.
  std::ofstream(dir + "/empty.scn") << "# only a comment\n\n";
  std::string command = std::string("'") + MORVALTINE_BIN_DIR "/morvaltine-bench' --module '" + kModule +
                        "' run '" + dir + "/empty.scn' >'" + dir + "/out' 2>'" + dir + "/err'";
  int status = std::system(command.c_str());
  // std::system returns a wait status, not the exit code, hence the macros.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
  std::ifstream err(dir + "/err");
  // The extra parentheses around the first argument keep this from being parsed as a function
  // declaration.
  std::string said((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
  // The whole of stderr is compared, so an additional message would fail the test too.
  EXPECT_EQ(said, "morvaltine-bench: " + dir + "/empty.scn: no commands\n");
  std::filesystem::remove_all(dir);
}
