/*
** The live session over a gauge whose process stops: a fake source that crashes
** in a frame on heading 13 and in a right press, as a module's child does. What the
** journal keeps, what the log says and in which order, and that nothing runs after.
*/
#include "bench/core/live_session.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using bench::LiveSession;
using bench::MouseButton;

constexpr uint32_t kHeading = 81;

class StoppingSource : public bench::GaugeSource {
 public:
  explicit StoppingSource(bench::VariableStore& variables) : variables_(variables) {}
  void run_frame() override {
    if (variables_.get(kHeading) == 13) throw bench::ModuleStopped("the module crashed in a frame", "bye");
  }
  bench::ClickResult click(int x, int y, MouseButton button, int) override {
    if (button == MouseButton::right) throw bench::ModuleStopped("the module crashed in a press", "");
    return {x, y, button, 0, "", 0};
  }
  void notify(uint32_t) override {}
  const bench::Frame& frame() const override { return frame_; }
  std::vector<bench::MouseArea> mouse_areas() const override { return {}; }
  std::pair<size_t, size_t> trim_record(size_t) override { return {0, 0}; }
  std::map<uint32_t, std::vector<uint8_t>> bitmaps() const override { return {}; }

 private:
  bench::VariableStore& variables_;
  bench::Frame frame_;
};

std::unique_ptr<bench::Session> stopping_session() {
  return std::make_unique<bench::Session>(
      [](bench::VariableStore& v, std::vector<std::string>&) { return std::make_unique<StoppingSource>(v); });
}

/* The journal's commands, without its comments. */
std::string body(const LiveSession& live) {
  std::string text = live.journal().text(), out;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (text[start] != '#') out += text.substr(start, end - start + 1);
    start = end + 1;
  }
  return out;
}

}  // namespace

TEST(live_session, a_crash_leaves_out_the_input_that_led_to_it_and_logs_it_after_that_input_once) {
  struct Case {
    const char* what;
    std::function<void(LiveSession&)> crash;
    const char* kept; /* the journal once stopped */
    const char* line; /* left out */
    const char *logged_first, *stopped;
  } cases[] = {
      {"a change that crashes the next frame",
       [](LiveSession& l) {
         l.tick(std::vector<bench::PanelEvent>{bench::SetVariable{kHeading, 13}});
       },
       "frame 3\nframe 1\n", "set 81 13", "heading (81) = 13", "the module crashed in a frame"},
      {"a press that crashes in its own call",
       [](LiveSession& l) {
         l.tick(std::vector<bench::PanelEvent>{bench::Press{5, 5, MouseButton::right}});
       },
       "frame 3\n", "press 5 5 right", nullptr, "the module crashed in a press"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto session = stopping_session();
    LiveSession live(*session);
    live.frames(2);
    c.crash(live);
    EXPECT_EQ(live.stopped(), c.stopped);
    EXPECT_EQ(body(live), c.kept);
    EXPECT_EQ(live.left_out().line, c.line);
    EXPECT_EQ(live.left_out().step, 2u);
    /* the log: the input, then the crash, once */
    size_t input = 0, crash = 0, crashes = 0;
    for (const auto& e : live.log()) {
      if (c.logged_first && e.text.find(c.logged_first) != std::string::npos) input = e.seq;
      if (e.text.find(c.stopped) != std::string::npos) crash = e.seq, ++crashes;
    }
    EXPECT_EQ(crashes, 1u);
    if (c.logged_first) {
      EXPECT_LT(input, crash);
    }
    /* nothing runs after, and nothing more is journaled or left out */
    EXPECT_THROW(live.frames(1), bench::ModuleStopped);
    live.tick(std::vector<bench::PanelEvent>{bench::SetVariable{kHeading, 12}});
    EXPECT_EQ(body(live), c.kept);
    EXPECT_EQ(live.left_out().line, c.line);
    /* asked again, as the page's core is after a trap: the same input, nothing more taken */
    EXPECT_EQ(live.leave_out_input().line, c.line);
    EXPECT_EQ(body(live), c.kept);
  }
}
