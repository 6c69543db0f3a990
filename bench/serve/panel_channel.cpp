/*
** The channel between the preview's HTTP side and its panel thread.
*/
#include "bench/serve/panel_channel.h"

#include "bench/serve/limits.h"

namespace bench::serve {

// Carries commands, page states and journal requests between the two sides under two mutexes, one
// for the queue and its flags, one for the latest publication. Commands gather until the frame's
// deadline, when wait() hands them over as one batch; a journal request or a stop wakes it early.
// The callbacks run with neither mutex held, so they may call back into the channel.
std::optional<Refusal> PanelChannel::send(PanelCommand command) {
  /* nothing is queued for a module that does not run, but a reset or a restart starts it again */
  auto* control = std::get_if<Control>(&command);
  if (!control || *control == Control::step) {
    std::shared_ptr<const PageState> now = latest().page;
    if (now && !now->error.empty()) return Refusal{409, "no module runs: " + now->error};
    if (now && now->module && !now->module->running)
      return Refusal{
          409, "no module runs: " + now->module->error + "; restart it (keeping the session) or reset it"};
  }
  std::lock_guard lock(queue_mutex_);
  if (stopping_ || queue_.size() >= kMaxQueuedCommands) return Refusal{503, "the panel is busy or stopping"};
  if (auto* c = std::get_if<Control>(&command)) {
    // Judged by the queue, not the published page: a pause with a step right behind it passes
    // before any frame has applied the pause.
    if (*c == Control::step && !paused_queued_)
      return Refusal{409, "not paused: step runs one frame of a paused panel; pause first"};
    if (*c == Control::pause) paused_queued_ = true;
    if (*c == Control::resume) paused_queued_ = false;
  }
  // No notify here: wait() takes commands at its deadline, so waking it would gain nothing.
  queue_.push_back(std::move(command));
  return std::nullopt;
}

void PanelChannel::ask_journal() {
  {
    std::lock_guard lock(queue_mutex_);
    journal_asked_ = true;
  }
  queue_cv_.notify_all();
}

Published PanelChannel::latest() const {
  std::lock_guard lock(publish_mutex_);
  return published_;
}

bool PanelChannel::stopping() const {
  std::lock_guard lock(queue_mutex_);
  return stopping_;
}

void PanelChannel::stop() {
  {
    // Both mutexes at once, so the two stopping flags change together; scoped_lock takes them
    // without risk of deadlock.
    std::scoped_lock lock(queue_mutex_, publish_mutex_);
    stopping_ = true;
    published_.stopping = true;
  }
  queue_cv_.notify_all();
}

PanelChannel::Taken PanelChannel::wait(Clock::time_point until) {
  Taken taken;
  std::unique_lock lock(queue_mutex_);
  queue_cv_.wait_until(lock, until, [&] { return stopping_ || journal_asked_; });
  taken.stopping = stopping_;
  if (stopping_) return taken;
  // The flag stays set until answer_journal() clears it. Once `until` has passed the commands go
  // first, so repeated requests cannot hold up a frame.
  if (journal_asked_ && Clock::now() < until) {
    taken.journal_asked = true;
    return taken;
  }
  taken.commands.swap(queue_);
  return taken;
}

void PanelChannel::publish(std::shared_ptr<const PageState> page, std::shared_ptr<const Renderer> fresh) {
  {
    std::lock_guard lock(publish_mutex_);
    published_.page = std::move(page);
    if (fresh) published_.renderer = std::move(fresh);
    ++published_.version;
  }
  if (callbacks_.published) callbacks_.published();
}

void PanelChannel::answer_journal(LiveSession* live) {
  {
    std::lock_guard lock(queue_mutex_);
    if (!journal_asked_) return;
    // Cleared before the text is made: a request arriving later sets it again and gets its own
    // answer.
    journal_asked_ = false;
  }
  std::shared_ptr<const std::string> text;
  if (live != nullptr) {
    std::string now = live->journal().text();
    if (!journal_ || *journal_ != now) journal_ = std::make_shared<const std::string>(std::move(now));
    text = journal_;
  }
  if (callbacks_.journal) callbacks_.journal(std::move(text), false);
}

void PanelChannel::close_journal() {
  if (callbacks_.journal) callbacks_.journal(nullptr, true);
}

}  // namespace bench::serve
