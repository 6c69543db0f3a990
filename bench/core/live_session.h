/*
** A live session: the gauge run frame by frame at the host's rate, as the preview
** runs it, whoever drives it (the server's panel thread, or the page itself in the
** WebAssembly build). It applies presses, releases and variable changes between
** frames, repeats a held knob area on the host's schedule, keeps a log of what the
** module asked for and what the radio model made of it, and a journal of everything
** applied, which `run` replays to the same frame. No effects: rendering, sockets and
** clocks belong to the caller.
*/
#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "bench/core/hold_repeat.h"
#include "bench/core/journal.h"
#include "bench/core/mouse.h"
#include "bench/core/session.h"

namespace bench {

/* log entries kept for the page */
constexpr size_t kLogEntries = 200;
/* key events, sounds and model lines a live session keeps once logged: its record
   is a window, not the whole history that a scenario's `expect keys` needs */
constexpr size_t kRecordWindow = 256;

struct Press {
  int x = 0, y = 0;
  MouseButton button = MouseButton::left;
};
struct Release {};
struct SetVariable {
  uint32_t id = 0;
  double value = 0;
};
struct SetOverlay {
  bool on = false;
};
using PanelEvent = std::variant<Press, Release, SetVariable, SetOverlay>;

/* Where the page finds a sound the bench ships, by the name the module asks for
   (as "its simulator folder"), or null. */
const char* sound_url(std::string_view file);

class LiveSession {
 public:
  struct LogEntry {
    uint64_t seq;
    std::string kind, text;
    const char* sound; /* sound_url of a sound entry, or null */
  };

  enum class Start {
    first_frame, /* the preview: one update before the first draw switches the display on */
    bare,        /* a scenario run: the module loaded, no frame yet */
  };
  explicit LiveSession(Session& session, Start start = Start::first_frame,
                       size_t journal_limit_bytes = kJournalLimitBytes);

  /* The page's frame: the events in order, then one frame. A BenchError from the
     module's side is logged, not thrown. */
  void tick(std::span<const PanelEvent> events);

  /* The steps of a scenario; each is journaled and throws what the module's side throws. */
  void apply(const PanelEvent& event);
  /* `count` frames, each the module's update and draw, then the held area's due repeat. */
  void frames(int count);
  /* A press and its release, held for `repeats` repeat periods; ends a held press first. */
  ClickResult click(int x, int y, MouseButton button, int repeats);
  void notify(uint32_t notification);

  Session& session() { return session_; }
  const Frame& frame() const { return session_.frame(); }
  uint64_t frames_run() const { return frames_run_; }
  const std::vector<MouseArea>& areas() const { return areas_; }
  bool overlay() const { return overlay_; }
  bool held() const { return hold_.held(); }
  const std::deque<LogEntry>& log() const { return log_; }
  const Journal& journal() const { return journal_; }

  /* A line in the log, for what the caller found (a picture it could not make). */
  void note(std::string kind, std::string text, const char* sound = nullptr);

  /* Why the module stopped (its process crashed, hung or ended), empty while it
     runs; the last lines of standard error its process left. Once stopped, every
     step throws ModuleStopped at once, and the input that led to it (the last
     change, press, click or notification, whether it crashed in its own call or in
     a frame after it) is taken out of the journal, so that a replay leaves it out;
     left_out() says which (step 0: there was none). */
  const std::string& stopped() const { return stopped_; }
  const std::string& stopped_messages() const { return stopped_messages_; }
  const Journal::LeftOut& left_out() const { return left_out_; }
  /* The module stopped where no call of this session could see it (the page's own
     core trapped): the last input is taken out of the journal as a crash in a call
     takes it, once. */
  const Journal::LeftOut& leave_out_input() {
    if (left_out_.step == 0) left_out_ = journal_.leave_out_input();
    return left_out_;
  }
  /* What a replay onto this session had still to run when the module stopped: kept
     at the journal's end for the next build (Journal::keep_unreplayed). */
  void keep_unreplayed(std::string rest) { journal_.keep_unreplayed(std::move(rest)); }

 private:
  void collect(const std::string& control);
  void call(const Press& p, bool first);
  void journaled();
  /* Runs one step's calls into the module; a ModuleStopped on the way is kept. */
  template <class Step>
  auto guarded(Step&& step);

  Session& session_;
  std::vector<MouseArea> areas_;
  bool overlay_ = false;
  HoldRepeat hold_;
  Press held_{};
  std::deque<LogEntry> log_;
  uint64_t next_seq_ = 1;
  uint64_t frames_run_ = 0;
  size_t keys_seen_ = 0, sounds_seen_ = 0, model_seen_ = 0;
  Journal journal_;
  bool journal_full_noted_ = false;
  std::string stopped_, stopped_messages_;
  Journal::LeftOut left_out_;
};

}  // namespace bench
