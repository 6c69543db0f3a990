/*
** A live session as the page drives it (typing, presses, holds that repeat, a
** release, a hold that lapses), then its journal replayed by the scenario runner on
** a fresh load: the same frame, variables and pixels.
*/
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>

#include "bench/core/frame_json.h"
#include "bench/core/live_session.h"
#include "bench/core/page_state.h"
#include "bench/core/scenario.h"
#include "bench/core/scenario_runner.h"
#include "bench/core/session.h"
#include "bench/core/variables.h"
#include "bench/render/png.h"
#include "bench/render/renderer.h"

using bench::LiveSession;
using bench::PanelEvent;
using bench::Press;
using bench::Release;
using bench::SetVariable;

namespace {

constexpr const char* kModule = MORVALTINE_BIN_DIR "/Morvaltine.so";
constexpr uint32_t kCom1Standby = 617, kHeading = 81, kDme1 = 31, kPower = 773;

struct Outcome {
  std::string frame;
  std::vector<uint8_t> pixels;
  std::map<uint32_t, double> variables;
};

Outcome outcome(bench::Session& session) {
  bench::Renderer renderer(session.module().bitmaps());
  return {bench::dump(bench::to_json(session.host().frame())), renderer.render(session.host().frame()).rgba,
          session.variables().values()};
}

double typed(uint32_t id, const char* text) {
  auto v = bench::parse_value(id, text);
  EXPECT_TRUE(v) << v.why();
  return v ? *v : 0;
}

/* Bits, so that nan equals nan and -0.0 differs from 0. */
bool same(const std::map<uint32_t, double>& a, const std::map<uint32_t, double>& b) {
  if (a.size() != b.size()) return false;
  for (auto [id, v] : a) {
    auto it = b.find(id);
    if (it == b.end() || std::memcmp(&v, &it->second, sizeof v) != 0) return false;
  }
  return true;
}

/* The pixels `morvaltine-bench run` draws for the journal with a png at its end. */
std::vector<uint8_t> replayed_by_run(const std::string& journal) {
  std::string dir = testing::TempDir() + "/journal_replay_" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/journal.scn") << journal << "png " << dir << "/replay.png\n";
  std::string command = std::string("'") + MORVALTINE_BIN_DIR "/morvaltine-bench' --module '" + kModule +
                        "' run '" + dir + "/journal.scn' >'" + dir + "/run.out' 2>&1";
  int status = std::system(command.c_str());
  EXPECT_EQ(status, 0) << command;
  std::ifstream in(dir + "/replay.png", std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<uint8_t> pixels;
  if (!bytes.empty()) pixels = bench::decode_png(bytes).rgba;
  std::filesystem::remove_all(dir);
  return pixels;
}

/* The page's frames: the events, then one frame; then `frames - 1` frames more. */
void tick(LiveSession& live, std::vector<PanelEvent> events = {}, int frames = 1) {
  live.tick(events);
  for (int i = 1; i < frames; ++i) live.tick({});
}

void a_long_session(LiveSession& live) {
  tick(live, {SetVariable{kCom1Standby, -0.0}}, 3);
  /* typing, some of it in one frame */
  tick(live, {SetVariable{kCom1Standby, typed(kCom1Standby, "121.00")},
              SetVariable{kHeading, std::numeric_limits<double>::quiet_NaN()}});
  tick(live, {SetVariable{kDme1, -0.0}}, 2);
  tick(live, {SetVariable{kHeading, typed(kHeading, "0.1")}});
  /* a value the host could not deliver is refused, and not journaled */
  tick(live, {SetVariable{kCom1Standby, 121.5}});
  EXPECT_EQ(live.log().back().kind, "error");
  /* the COM1 transfer button, pressed and released a frame later */
  tick(live, {Press{28, 95}});
  tick(live, {Release{}}, 2);
  /* a hold on the COM1 whole-megahertz knob, repeating, released between repeats */
  size_t keys_before = live.frame().key_events.size();
  tick(live, {Press{20, 20}}, 22);
  /* the press's own call, then repeats after frames 9, 13, 17 and 21 of the hold */
  EXPECT_EQ(live.frame().key_events.size() - keys_before, 5u);
  tick(live, {Release{}}, 5);
  /* right button on the fraction knob, pressed and released in one frame */
  tick(live, {Press{55, 20, bench::MouseButton::right}, Release{}}, 3);
  /* a press while another is held takes over the hold */
  tick(live, {Press{55, 20}}, 4);
  tick(live, {Press{55, 45}}, 14);
  /* a hold that nothing releases lapses */
  tick(live, {Press{20, 185}}, bench::kHoldLimitFrames + 6);
  EXPECT_FALSE(live.held());
  tick(live, {Release{}});
  /* a press on no area, then power off and on */
  tick(live, {Press{200, 5}, Release{}});
  tick(live, {SetVariable{kPower, 0}}, 2);
  tick(live, {SetVariable{kPower, 1}}, 2);
  tick(live, {Press{356, 338}});
  tick(live, {Release{}}, 2);
}

}  // namespace

TEST(journal_replay, page_sessions_replay_to_the_same_frame_variables_and_pixels) {
  struct Case {
    const char* name;
    void (*drive)(LiveSession&);
  } cases[] = {
      /* only the frame the preview runs at load: the display still dark */
      {"just loaded", [](LiveSession&) {}},
      {"typing, presses, holds, a lapse", a_long_session},
      /* saved the moment a repeat has come due, the knob still held */
      {"held at a repeat",
       [](LiveSession& live) {
         tick(live, {Press{20, 20}}, bench::kRepeatDelayFrames);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string journal;
    Outcome live_outcome;
    {
      bench::Session session(kModule);
      LiveSession live(session);
      c.drive(live);
      journal = live.journal().text();
      EXPECT_FALSE(live.journal().full());
      live_outcome = outcome(session);
    }
    bench::Session session(kModule);
    LiveSession replay(session, LiveSession::Start::bare);
    bench::ScenarioRunner runner(replay, bench::parse_scenario(journal, "journal.scn"), "journal.scn", {});
    while (!runner.done()) {
      bench::StepResult r = runner.step();
      ASSERT_EQ(r.status, bench::StepResult::Status::ok) << "line " << r.line << ": " << r.message;
    }
    Outcome replayed = outcome(session);
    EXPECT_EQ(replayed.frame, live_outcome.frame) << journal;
    EXPECT_TRUE(replayed.pixels == live_outcome.pixels);
    EXPECT_TRUE(same(replayed.variables, live_outcome.variables));
    /* and the replay's own journal is the same scenario */
    EXPECT_EQ(replay.journal().text(), journal);
    EXPECT_EQ(replayed_by_run(journal), live_outcome.pixels);
  }
}

TEST(journal_replay, a_full_journal_is_said_once_in_the_log_and_in_the_state) {
  bench::Session session(kModule);
  LiveSession live(session, LiveSession::Start::first_frame, 300);
  for (int i = 0; i < 40; ++i) tick(live, {Press{200, 5}, Release{}});
  EXPECT_TRUE(live.journal().full());
  size_t notes = 0;
  for (const auto& e : live.log())
    if (e.text.find("session journal is full (300 bytes)") != std::string::npos) ++notes;
  EXPECT_EQ(notes, 1u);
  auto state = nlohmann::json::parse(bench::full_json(bench::observe(live)));
  EXPECT_TRUE(state["journal"]["full"].get<bool>());
  EXPECT_GT(state["journal"]["lost_changes"].get<int>(), 0);
  EXPECT_NE(live.journal().text().find("# JOURNAL FULL"), std::string::npos);
}
