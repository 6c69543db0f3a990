/*
** The session journal: what was applied to a live session, written in the scenario
** language, so that `morvaltine-bench run` of its text replays the session to the
** same frame. Consecutive frames merge into one `frame N`. Its size is bounded;
** once full it records nothing more, counts what it missed and says so in its text.
*/
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "bench/core/mouse.h"

namespace bench {

/* About 50,000 presses and changes; idle frames take one line per 32,400 (half an
   hour, the most one `frame` line holds). 1 KiB under a scenario's 1 MiB, so that
   the text with its comments is still a scenario that `run` takes. */
constexpr size_t kJournalLimitBytes = (size_t(1) << 20) - 1024;

/* `value` as a scenario writes it for variable `id`, so that it parses back to the
   very same double: a frequency as its raw 0x value (or -0), a float with 17 digits
   or as nan, -nan, inf, -inf, -0.0. Nullopt for a frequency variable whose value is not a
   whole number from 0 to 0xFFFFFFFF, which no scenario line can give. */
std::optional<std::string> exact_value_text(uint32_t id, double value);

class Journal {
 public:
  explicit Journal(size_t limit_bytes = kJournalLimitBytes);

  void frames(uint64_t count);
  /* Requires a value exact_value_text can write. */
  void set(uint32_t id, double value);
  void press(int x, int y, MouseButton button);
  void release();
  void click(int x, int y, MouseButton button, int hold);
  void notify(uint32_t notification);
  void clear();
  /* What leave_out_input took out: the input's line and its step (1-based, among
     the journal's commands as they were); step 0 when there was none to take. */
  struct LeftOut {
    std::string line;
    size_t step = 0;
  };
  /* Takes the last input recorded (a change, a press, a click, a notification) out
     of the journal, and keeps what came after it (frames, a release): the input that
     led the module to crash, so that a replay leaves it out. Once per input. */
  LeftOut leave_out_input();

  /* The rest of a replay that the module's crash cut short, from the command after
     the one it crashed in: text() gives it after the recorded lines, so that the
     next build replays the whole session but the inputs left out. Nothing is
     recorded after a crash, so it stays last. */
  void keep_unreplayed(std::string rest) { unreplayed_ = std::move(rest); }

  /* The scenario: a header comment, the lines, what a crashed replay left to run
     (unless this journal is full: it would come after a gap), and where the journal
     is full, a last comment saying what it did not record. */
  std::string text() const;

  bool full() const { return full_; }
  size_t bytes() const { return lines_.size(); } /* of the recorded lines */
  size_t limit_bytes() const { return limit_; }
  uint64_t lost_frames() const { return lost_frames_; }
  uint64_t lost_changes() const { return lost_changes_; }

 private:
  void flush_frames();
  void line(const std::string& text);
  /* an input's line, as recorded, for leave_out_input */
  void input(const std::string& text);
  struct Input {
    size_t start = 0, step = 0; /* in lines_ and among the commands */
    std::string line;
    bool valid = false;
  } input_;
  size_t commands_ = 0; /* the lines in lines_ */

  size_t limit_;
  std::string lines_;
  std::string unreplayed_;
  uint64_t pending_frames_ = 0; /* not yet written, so that they merge */
  bool full_ = false;
  uint64_t lost_frames_ = 0, lost_changes_ = 0;
};

}  // namespace bench
