/*
** The channel between the HTTP side and the panel thread, without either: what it
** takes, what it refuses, when it answers the journal.
*/
#include "bench/serve/panel_channel.h"

#include <gtest/gtest.h>

#include "bench/serve/limits.h"

namespace {

using bench::serve::Control;
using bench::serve::PanelChannel;

}  // namespace

// Whether a step is taken depends on the pause state the queued commands will lead to, not on what
// the panel has done so far: nothing drains the queue until the wait at the end. An empty result
// from send means taken; a refusal carries a status and a reason.
TEST(panel_channel, a_step_is_taken_only_while_the_queue_leaves_the_panel_paused) {
  PanelChannel channel({});
  auto refused = channel.send(Control::step);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 409);
  EXPECT_FALSE(channel.send(Control::pause));
  EXPECT_FALSE(channel.send(Control::step));
  EXPECT_FALSE(channel.send(Control::resume));
  // The resume queued just before undoes the pause, so this step is refused although an earlier
  // one was taken.
  EXPECT_TRUE(channel.send(Control::step));
  auto taken = channel.wait(bench::serve::Clock::now());
  // Pause, step and resume: the two refused steps were never queued.
  EXPECT_EQ(taken.commands.size(), 3u);
  EXPECT_FALSE(taken.stopping);
}

TEST(panel_channel, a_full_queue_and_a_stopped_channel_refuse_with_503) {
  PanelChannel channel({});
  // Fills the queue to exactly its limit, so the next send is the first one over it.
  for (size_t i = 0; i < bench::serve::kMaxQueuedCommands; ++i) ASSERT_FALSE(channel.send(bench::Release{}));
  auto full = channel.send(bench::Release{});
  ASSERT_TRUE(full);
  EXPECT_EQ(full->status, 503);
  EXPECT_FALSE(channel.stopping());
  channel.stop();
  EXPECT_TRUE(channel.stopping());
  // The queue is still full here, and stopping has to be reported all the same. With a deadline an
  // hour away, a wait that missed both would hang the test.
  EXPECT_TRUE(channel.wait(bench::serve::Clock::now() + std::chrono::hours(1)).stopping);
  EXPECT_TRUE(channel.latest().stopping);
}

TEST(panel_channel, publications_count_up_and_keep_the_renderer_until_a_new_one) {
  int woken = 0;
  PanelChannel channel({[&] { ++woken; }, {}});
  auto first = std::make_shared<const bench::PageState>();
  channel.publish(first);
  channel.publish(std::make_shared<const bench::PageState>());
  EXPECT_EQ(channel.latest().version, 2u);
  // Compares pointers, not contents: both pages are default-built, so only identity tells them
  // apart.
  EXPECT_NE(channel.latest().page, first);
  EXPECT_EQ(channel.latest().renderer, nullptr);
  EXPECT_EQ(woken, 2);
}

TEST(panel_channel, the_journal_is_answered_once_when_asked_and_early_before_the_frame) {
  int answers = 0, closings = 0;
  PanelChannel channel({{}, [&](std::shared_ptr<const std::string> text, bool closing) {
                          EXPECT_EQ(text, nullptr); /* no session in this test */
                          (closing ? closings : answers)++;
                        }});
  channel.answer_journal(nullptr);
  EXPECT_EQ(answers, 0) << "nobody asked";
  channel.ask_journal();
  auto taken = channel.wait(bench::serve::Clock::now() + std::chrono::hours(1));
  EXPECT_TRUE(taken.journal_asked) << "a wait for the next frame returns at once for it";
  // The first answer uses up the request, so the second one must not reach the callback.
  channel.answer_journal(nullptr);
  channel.answer_journal(nullptr);
  EXPECT_EQ(answers, 1);
  // Closing reaches the callback with no new request pending, marked by its second argument.
  channel.close_journal();
  EXPECT_EQ(closings, 1);
}

TEST(panel_channel, while_no_module_runs_only_reset_restart_and_the_pause_are_taken) {
  PanelChannel channel({});
  auto page = std::make_shared<bench::PageState>();
  auto module = std::make_shared<bench::ModuleView>();
  module->running = false;
  module->error = "the module crashed (SIGSEGV) in x";
  page->module = module;
  channel.publish(page);
  struct Case {
    const char* what;
    bench::serve::PanelCommand command;
    int status; /* 0: taken */
  } cases[] = {
      {"a press", bench::PanelEvent{bench::Press{5, 5}}, 409},
      {"a change", bench::PanelEvent{bench::SetVariable{81, 1}}, 409},
      {"a pause", Control::pause, 0},
      {"a step, paused", Control::step, 409},
      {"a reset", Control::reset, 0},
      {"a restart", Control::restart, 0},
      {"a resume", Control::resume, 0},
  };
  // The order of the cases matters, as they share one channel: the queued pause would allow the
  // step, so its 409 can only come from the stopped module, which the reason confirms.
  for (auto& c : cases) {
    auto refused = channel.send(c.command);
    EXPECT_EQ(refused ? refused->status : 0, c.status) << c.what;
    if (refused) {
      EXPECT_NE(refused->reason.find("no module runs: the module crashed"), std::string::npos) << c.what;
    }
  }
}
