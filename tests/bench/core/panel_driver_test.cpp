/*
** The session driver against the real module: a loaded scenario's steps a tick at
** a time, its refusals, long waits cut into slices, the display word, a reset and
** a reload that replays the journal onto a fresh copy of the module.
*/
#include "bench/core/panel_driver.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "bench/base/error.h"

namespace {

namespace fs = std::filesystem;
using bench::PanelDriver;
using json = nlohmann::json;

// The directory macro is a string literal from the build, joined to the file name at compile time.
constexpr const char* kModule = MORVALTINE_BIN_DIR "/Morvaltine.so";

// Gives the driver a function that opens a new session at each call, since a reset has to load
// again. The path is captured by value because the function outlives this call.
PanelDriver::Opener opener(std::string path = kModule) {
  return [path] { return std::make_unique<bench::Session>(path); };
}

// Shared by all the tests in the process, so ids keep rising from one to the next. Tests may
// compare two ids but must not expect a certain one.
int ids = 0;
PanelDriver::Options options() {
  return {kModule, [] { return "s" + std::to_string(++ids); }};
}

// Publishes first because state() holds what was last published. This uses up the news: a
// publish() straight after it has nothing new to report.
json whole(PanelDriver& d) {
  d.publish();
  return json::parse(bench::full_json(*d.state()));
}

// A name that is not there gives "?", so a misspelt name fails the comparison instead of throwing.
std::string text_of(const json& state, const char* name) {
  for (const json& t : state["texts"])
    if (t["name"] == name) return t["text"];
  return "?";
}

// Looks for part of an entry's text, so tests need not know what surrounds it.
bool log_has(const json& state, const std::string& text) {
  for (const json& e : state["log"])
    if (e["text"].get<std::string>().find(text) != std::string::npos) return true;
  return false;
}

/* the module copied to a path of its own: dlopen of a path it has open gives the same image */
struct ModuleCopy {
  // The process id keeps test processes running at the same time out of each other's directory.
  // dir must be declared before file, which is built from it.
  fs::path dir = fs::temp_directory_path() / ("morvaltine-driver-" + std::to_string(getpid()));
  fs::path file;
  explicit ModuleCopy(const char* name) : file(dir / name) {
    fs::create_directories(dir);
    fs::copy_file(kModule, file, fs::copy_options::overwrite_existing);
  }
  // Removes the whole directory, so two copies alive in one process would lose each other's file.
  // The error_code form reports a failure without throwing, which a destructor must not do.
  ~ModuleCopy() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

}  // namespace

TEST(panel_driver, starts_on_the_second_frame_with_the_display_lit) {
  PanelDriver d(opener(), options());
  // Read without a tick or a publish, so the constructor itself has run the two frames and
  // published them.
  json s = json::parse(bench::full_json(*d.state()));
  EXPECT_EQ(s["frames"], 2);
  EXPECT_EQ(s["display"], "on");
  EXPECT_EQ(s["module"], json::parse(std::string(R"({"file": ")") + kModule + R"(", "loads": 1})"));
  EXPECT_EQ(s["scenario"]["state"], "none");
  EXPECT_FALSE(s.contains("error"));
}

// The session starts at 2 frames. The first step runs both sets and the frame (3 commands, frame
// 3), the second the expectation and the click (5 commands, still frame 3), the third the failed
// expectation and "frame 2" (7 commands, frame 5).
TEST(panel_driver, a_paused_scenario_runs_up_to_and_including_the_next_frame_or_click_each_step) {
  PanelDriver d(opener(), options());
  d.set_paused(true);
  ASSERT_EQ(d.load_scenario("set 81 90\nset 81 91\nframe\nexpect text 13 \"091\"\nclick 25 22\n"
                            "expect text 13 \"092\"\nframe 2\n"),
            "");
  json s = whole(d);
  EXPECT_EQ(s["scenario"]["state"], "running");
  EXPECT_EQ(s["scenario"]["next_line"], 1);
  // run counts finished commands, and next_line is the line in the text counted from 1, or 0 once
  // the scenario is done.
  struct Tick {
    int run, frames, next_line;
    const char* state;
  } ticks[] = {
      {3, 3, 4, "running"}, /* two sets cost no tick of their own */
      {5, 3, 6, "running"}, /* the expectation, then the click that ends the step */
      {7, 5, 0, "done"},    /* a failed expectation (the click hit no area 13 listens to) goes on */
  };
  for (const Tick& t : ticks) {
    d.tick({});
    s = whole(d);
    EXPECT_EQ(s["scenario"]["run"], t.run);
    EXPECT_EQ(s["frames"], t.frames);
    EXPECT_EQ(s["scenario"]["next_line"], t.next_line);
    EXPECT_EQ(s["scenario"]["state"], t.state);
  }
  EXPECT_EQ(text_of(s, "hdg_text"), "091");
  json results = s["scenario"]["results"];
  ASSERT_EQ(results.size(), 7u);
  EXPECT_EQ(results[3]["status"], "ok");
  EXPECT_EQ(results[5]["line"], 6);
  EXPECT_EQ(results[5]["status"], "failed");
  EXPECT_EQ(results[5]["expected"], "\"092\"");
  EXPECT_TRUE(log_has(s, "scenario:6: expectation failed"));
  EXPECT_TRUE(log_has(s, "scenario done, 7 commands, 1 expectation(s) failed"));
}

TEST(panel_driver, refuses_at_load_what_run_refuses_and_what_names_a_file) {
  struct Case {
    const char* name;
    std::string text;
    const char* error;
  } cases[] = {
      {"png", "frame\npng out.png\n",
       "scenario:2: png names a file, and the page reads and writes no files: run this scenario with "
       "morvaltine-bench run"},
      {"expect png", "frame\nexpect png g.png\n", "scenario:2: expect png names a file, and the page"},
      {"no command", "# nothing\n\n", "scenario: no commands"},
      {"a NUL byte", std::string("frame\nframe\0 2\nframe\n", 18),
       "scenario:2: control byte \\x00 at column 6"},
      {"past the frame limit", "frame 32401\n",
       "scenario:1: frame count must be a whole number from 1 to 32400"},
      {"past 1 MiB", std::string(1048577, '#'), "scenario scenario is larger than 1024 KiB"},
  };
  // One driver serves all the cases, so a refused text must leave nothing running that would get
  // in the way of the next load.
  PanelDriver d(opener(), options());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why = d.load_scenario(c.text);
    // Only the start of the message is compared, as some cases give just its first part. why is
    // printed when it differs.
    EXPECT_EQ(why.rfind(c.error, 0), 0u) << why;
    EXPECT_FALSE(d.scenario_running());
  }
  /* at the limits themselves it is taken */
  EXPECT_EQ(d.load_scenario("frame 32400\n" + std::string(1048576 - 12, '#')), "");
}

TEST(panel_driver, a_live_scenario_runs_as_a_replay_does_then_the_session_goes_on_live) {
  PanelDriver d(opener(), options());
  /* 3,000 frames and 3,000 changes: over in one step, then a free frame a tick */
  std::string text;
  // The last heading is 2999 % 360 = 119, which the expectation added below looks for. With two
  // commands a round and that one, the log counts 6001.
  for (int i = 0; i < 3000; ++i) text += "set 81 " + std::to_string(i % 360) + "\nframe\n";
  ASSERT_EQ(d.load_scenario(text + "expect text 13 \"119\"\n", "long.scn"), "");
  const uint64_t start = d.live()->frames_run();
  // A scenario that is not paused does not stop at each frame: all 3,000 fit under the 8,192
  // frames a step may run.
  d.tick({});
  json s = whole(d);
  EXPECT_EQ(s["scenario"]["state"], "done");
  // Exactly 3,000: the tick that ends the scenario adds no free frame of its own.
  EXPECT_EQ(d.live()->frames_run(), start + 3000);
  EXPECT_TRUE(log_has(s, "long.scn done, 6001 commands, 0 expectation(s) failed")) << s["log"].dump();
  d.tick({});
  EXPECT_EQ(d.live()->frames_run(), start + 3001);

  /* frames past a step's bound go on over the next steps */
  ASSERT_EQ(d.load_scenario("frame 20000\n"), "");
  d.tick({});
  EXPECT_EQ(d.live()->frames_run(), start + 3001 + 8192);
  while (d.scenario_running()) d.tick({});
  // 20,000 frames take three ticks, of 8,192, 8,192 and 3,616, and 3001 + 20000 is 23001.
  EXPECT_EQ(d.live()->frames_run(), start + 23001);
}

TEST(panel_driver, a_long_wait_runs_a_slice_a_step_and_a_reset_stops_it_between_slices) {
  PanelDriver d(opener(), options());
  d.set_paused(true);
  ASSERT_EQ(d.load_scenario("frame 1000\nset 81 7\n"), "");
  // While paused a step runs at most 256 frames. Three slices make 768 of the 1,000, and until the
  // rest have run the command counts as neither finished nor passed.
  for (int slice = 1; slice <= 3; ++slice) {
    d.tick({});
    EXPECT_EQ(d.live()->frames_run(), 2u + 256u * slice);
    json s = whole(d);
    EXPECT_EQ(s["scenario"]["run"], 0);
    EXPECT_EQ(s["scenario"]["next_line"], 1);
  }
  d.tick({}); /* the last 232 frames end the command, and the step */
  EXPECT_EQ(d.live()->frames_run(), 1002u);
  json s = whole(d);
  EXPECT_EQ(s["scenario"]["run"], 1);
  EXPECT_EQ(s["scenario"]["next_line"], 2);
  d.tick({});
  EXPECT_EQ(whole(d)["scenario"]["state"], "done");

  ASSERT_EQ(d.load_scenario("frame 32400\n"), "");
  d.tick({});
  // Comes after a single slice, with most of the 32,400 frames still to run; the scenario has to
  // end as "stopped" and not carry on in the new session.
  d.reset();
  s = whole(d);
  EXPECT_EQ(s["scenario"]["state"], "stopped");
  d.tick({});
  EXPECT_EQ(d.live()->frames_run(), 2u); /* a fresh session: its first frame, then the free one */
}

TEST(panel_driver, the_display_goes_off_with_the_switch_or_the_power_and_on_with_the_switch) {
  PanelDriver d(opener(), options());
  d.tick({});
  EXPECT_EQ(whole(d)["display"], "on");
  // The press flips the switch, so these same events turn the display off the first time and on
  // the next, despite the array's name.
  bench::PanelEvent off[] = {bench::Press{357, 339}, bench::Release{}};
  d.tick(off);
  EXPECT_EQ(whole(d)["display"], "off");
  json before = whole(d);
  d.tick(off);
  EXPECT_EQ(whole(d)["display"], "on");

  // Keeps hold of the state published so far, so the changes can be worked out against it after
  // later publishes have replaced it in the driver.
  auto shown = d.state();
  bench::PanelEvent power[] = {bench::SetVariable{773, 0}};
  d.tick(power);
  d.publish();
  json changes = json::parse(bench::delta_json(*shown, *d.state()));
  EXPECT_EQ(changes["display"], "off");
  bench::PanelEvent back[] = {bench::SetVariable{773, 1}};
  d.tick(back);
  EXPECT_EQ(whole(d)["display"], "off"); /* power back: switched on by hand */
  // One press lights the display again, so the loss of power had left the switch off. Had it
  // stayed on, this press would have turned it off.
  d.tick(off);
  EXPECT_EQ(whole(d)["display"], "on");
}

TEST(panel_driver, a_reset_that_cannot_load_says_why_and_the_next_one_recovers) {
  // The opener captures this flag by reference, so changing it decides how the next load ends. It
  // is declared before the driver and so outlives it.
  bool broken = false;
  PanelDriver d(
      [&] {
        if (broken) throw bench::BenchError("no such file");
        return std::make_unique<bench::Session>(kModule);
      },
      options());
  std::string first = whole(d)["session"];
  broken = true;
  d.reset();
  json s = whole(d);
  // The session id changes even though the load failed, so the page can tell that the old session
  // is gone.
  EXPECT_NE(s["session"], first);
  EXPECT_EQ(s["error"], "the module could not be loaded again: no such file; reset to try again");
  d.tick({}); /* nothing to run, nothing thrown */
  EXPECT_NE(d.load_scenario("frame\n"), "");
  broken = false;
  d.reset();
  d.tick({});
  s = whole(d);
  EXPECT_FALSE(s.contains("error"));
  // Only loads that worked are counted: the first one and this one, not the failure between them.
  EXPECT_EQ(s["module"]["loads"], 2);
  EXPECT_EQ(s["frames"], 2);
}

// A reload takes a session that is already open, and the driver then replays the old journal on it
// in its next steps. Frames, texts, variables and the held knob must all match what was there
// before.
TEST(panel_driver, a_reload_replays_the_journal_so_the_panel_comes_back_as_it_was) {
  // Declared before the driver, so the driver and its session are destroyed before the file is
  // removed.
  ModuleCopy copy("Morvaltine-2.so");
  PanelDriver d(opener(), options());
  // The overlay is no step of the journal: the five steps counted below are the set, the press and
  // three runs of frames. It must therefore be carried over on its own.
  bench::PanelEvent typed[] = {bench::SetVariable{81, 123}, bench::SetOverlay{true}};
  d.tick(typed);
  bench::PanelEvent knob[] = {bench::Press{20, 20}};
  d.tick(knob);
  for (int i = 0; i < 12; ++i) d.tick({}); /* held: the press and a repeat after 9 frames */
  json before = whole(d);
  ASSERT_TRUE(before["held"].get<bool>());
  std::string journal = d.live()->journal().text();

  d.reload(std::make_unique<bench::Session>(copy.file.string()));
  // reload itself replays nothing; the frames run when the driver is next stepped.
  EXPECT_TRUE(d.replaying());
  d.advance(); /* the replay: 15 frames, one step */
  EXPECT_FALSE(d.replaying());
  json after = whole(d);
  EXPECT_NE(after["session"], before["session"]);
  EXPECT_EQ(after["frames"], before["frames"]);
  EXPECT_EQ(after["texts"], before["texts"]);
  EXPECT_EQ(after["variables"], before["variables"]);
  EXPECT_EQ(after["held"], true);
  EXPECT_EQ(after["overlay"], true);
  EXPECT_EQ(after["module"]["loads"], 2);
  /* frame 1, set, frame 1, press, frame 13 */
  EXPECT_TRUE(log_has(after, "module reloaded, 5 steps replayed")) << journal;
  // The replay must leave the journal as it was, neither doubled nor cut, so that another reload
  // would replay the same steps.
  EXPECT_EQ(d.live()->journal().text(), journal);

  /* the hold goes on where it was: the next repeat 4 frames after the last */
  std::string standby = text_of(after, "com1_standby_text");
  // No event is sent in these four ticks, so only the hold carried over from before the reload can
  // change the standby text.
  for (int i = 0; i < 3; ++i) d.tick({});
  d.tick({});
  EXPECT_NE(text_of(whole(d), "com1_standby_text"), standby);
}

TEST(panel_driver, a_module_error_is_shown_until_cleared_and_the_session_goes_on) {
  PanelDriver d(opener(), options());
  // The error is shown beside a session that still runs: the tick takes it from frame 2 to 3.
  d.set_module_error("not an ELF shared library");
  d.tick({});
  json s = whole(d);
  EXPECT_EQ(s["module"]["error"], "not an ELF shared library");
  EXPECT_EQ(s["frames"], 3);
  // An empty text clears the error, and its key then disappears from the state instead of staying
  // with an empty value.
  d.set_module_error("");
  EXPECT_FALSE(whole(d)["module"].contains("error"));
}

TEST(panel_driver, a_long_replay_runs_over_several_steps_and_what_comes_meanwhile_waits_for_it) {
  ModuleCopy copy("Morvaltine-3.so");
  PanelDriver d(opener(), options());
  ASSERT_EQ(d.load_scenario("frame 20000\n"), "");
  while (d.scenario_running()) d.tick({});
  ASSERT_EQ(d.live()->frames_run(), 20002u);

  d.reload(std::make_unique<bench::Session>(copy.file.string()));
  // Applied at once, this change would alter the frames still being replayed. It is kept until
  // they are done and shows as 055 after the next tick.
  bench::PanelEvent typed[] = {bench::SetVariable{81, 55}};
  d.tick(typed); /* 8,192 frames of the replay; the change waits */
  EXPECT_TRUE(d.replaying());
  EXPECT_EQ(d.live()->frames_run(), 8192u);
  // A scenario is refused during a replay and does not wait as the input does.
  EXPECT_NE(d.load_scenario("frame\n"), "");
  d.advance();
  // The three steps run 8,192, 8,192 and 3,618 frames, which make the 20,002.
  d.advance(); /* the rest: 20,002 frames in all */
  EXPECT_FALSE(d.replaying());
  json s = whole(d);
  EXPECT_EQ(s["frames"], 20002);
  /* the journal merged all 20,002 frames into one line */
  EXPECT_TRUE(log_has(s, "module reloaded, 1 steps replayed")) << s["log"].dump();
  d.tick({});
  EXPECT_EQ(text_of(whole(d), "hdg_text"), "055");
}

TEST(panel_driver, an_idle_frame_publishes_nothing_and_any_one_change_publishes) {
  struct Case {
    const char* what;
    std::function<void(PanelDriver&)> change;
  };
  const Case cases[] = {
      {"a value in the store, with no log line",
       [](PanelDriver& d) { d.session()->variables().set(81, 123); }},
      {"a log line alone", [](PanelDriver& d) { d.live()->note("error", "from the caller"); }},
      {"paused", [](PanelDriver& d) { d.set_paused(true); }},
      {"the overlay", [](PanelDriver& d) { d.apply(bench::SetOverlay{true}); }},
      {"a knob held",
       [](PanelDriver& d) {
         // No tick is needed: the held flag changes as soon as the press is applied.
         d.apply(bench::Press{25, 22});
       }},
      {"the module's file broken", [](PanelDriver& d) { d.set_module_error("half written"); }},
      {"the switch off: a new picture",
       [](PanelDriver& d) {
         // The picture is drawn by a frame, so this case needs a tick after the press.
         d.apply(bench::Press{357, 339});
         d.tick({});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PanelDriver d(opener(), options());
    // Lets the gauge settle and publishes each time, so that the idle tick below is compared with
    // an up-to-date state.
    for (int i = 0; i < 3; ++i) {
      d.tick({});
      d.publish();
    }
    auto before = d.state();
    d.tick({});
    EXPECT_FALSE(d.publish());
    // Compares the pointers: with nothing new the driver keeps the very same state object.
    EXPECT_EQ(d.state(), before);
    d.tick({});
    c.change(d); /* after the frame: only what it changes itself is new */
    EXPECT_TRUE(d.publish());
    EXPECT_TRUE(bench::page_changed(*before, *d.state()));
  }
}

TEST(panel_driver, while_paused_each_step_is_news_and_a_release_too) {
  PanelDriver d(opener(), options());
  d.set_paused(true);
  d.publish();
  // Runs one frame. The frame count is news only while paused, so this publishes where the same
  // idle frame in a running session would not.
  d.advance();
  EXPECT_TRUE(d.publish());
  EXPECT_FALSE(d.publish()); /* no frame between */
  d.set_paused(false);
  d.apply(bench::Press{25, 22});
  d.tick({});
  d.publish();
  // The hold must have been published first, or letting go would change nothing against the last
  // state.
  ASSERT_TRUE(d.state()->held);
  d.apply(bench::Release{});
  d.tick({});
  EXPECT_TRUE(d.publish());
  EXPECT_FALSE(d.state()->held);
}

TEST(panel_driver, while_paused_an_input_waits_for_the_next_step_or_the_resume) {
  auto heading = [](PanelDriver& d) { return d.live()->session().variables().get(81); };
  struct Case {
    const char* what;
    void (*go_on)(PanelDriver&);
    // A step runs the waiting input and then one frame; the resume applies the input at once and
    // runs none.
    uint64_t frames; /* run by go_on */
  } cases[] = {
      {"a step", [](PanelDriver& d) { d.advance(); }, 1},
      {"the resume", [](PanelDriver& d) { d.set_paused(false); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PanelDriver d(opener(), options());
    d.set_paused(true);
    const double before = heading(d);
    const uint64_t frames = d.live()->frames_run();
    d.apply(bench::SetVariable{81, 123});
    d.apply(bench::Press{25, 22});
    d.apply(bench::Release{});
    // The waiting input has reached neither the store nor, as the next check shows, the journal,
    // so a reload at this point would not replay it.
    EXPECT_EQ(heading(d), before) << "pending until the step";
    EXPECT_EQ(d.live()->journal().text().find("set 81"), std::string::npos);
    c.go_on(d);
    EXPECT_EQ(heading(d), 123);
    EXPECT_EQ(d.live()->frames_run(), frames + c.frames);
    /* in their order, before the step's frame */
    const std::string j = d.live()->journal().text();
    // find gives npos when the lines are missing, which is not below the size, so this checks that
    // all three stand together in this order.
    EXPECT_LT(j.find("set 81 123\npress 25 22\nrelease\n"), j.size()) << j;
    EXPECT_FALSE(d.live()->held());
  }
  /* a reset drops what waited, with the session it belonged to */
  PanelDriver d(opener(), options());
  d.set_paused(true);
  d.apply(bench::SetVariable{81, 123});
  d.reset();
  d.advance();
  // The step after the reset would have applied the change had it still been waiting.
  EXPECT_NE(heading(d), 123);
}
