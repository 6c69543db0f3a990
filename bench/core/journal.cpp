/*
** The session journal.
*/
#include "bench/core/journal.h"

#include <cmath>
#include <cstdio>

#include "bench/base/error.h"
#include "bench/core/frame.h"
#include "bench/core/scenario.h"
#include "bench/core/variables.h"

namespace bench {

namespace {

const char* button_word(MouseButton button) { return button == MouseButton::right ? " right" : ""; }

std::string position(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }

}  // namespace

std::optional<std::string> exact_value_text(uint32_t id, double value) {
  const VariableInfo* info = find_variable(id);
  // An id with no known variable falls through to the float forms below.
  if (info != nullptr && info->type == VarType::bcd32) {
    /* an integer is the raw value; anything else would read as megahertz */
    if (!(value >= 0.0 && value <= 4294967295.0) || std::floor(value) != value) return std::nullopt;
    // -0.0 passes the range test above, and the cast below would turn it into plain zero and lose
    // the sign.
    if (std::signbit(value)) return "-0"; /* the integer -0 keeps its sign */
    return hex(static_cast<uint32_t>(value));
  }
  if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  if (value == 0.0) return std::signbit(value) ? "-0.0" : "0";
  char text[32];
  // 17 significant digits bring back the same double; the longest result, such as
  // -2.2250738585072014e-308, takes 24 characters and fits.
  std::snprintf(text, sizeof text, "%.17g", value);
  return std::string(text);
}

Journal::Journal(size_t limit_bytes) : limit_(limit_bytes) {}

// The 1 counts the newline, so a line that ends exactly at the limit still goes in. Once one line
// is refused, full_ keeps out shorter ones too: a replay must not run on past a gap.
void Journal::line(const std::string& text) {
  if (full_ || lines_.size() + text.size() + 1 > limit_) {
    full_ = true;
    ++lost_changes_;
    return;
  }
  lines_ += text;
  lines_ += '\n';
  ++commands_;
}

void Journal::input(const std::string& text) {
  const size_t start = lines_.size();
  line(text);
  if (lines_.size() == start) return; /* full: nothing recorded to take out */
  // commands_ already counts this line, which makes the step 1-based.
  input_ = {start, commands_, text, true};
}

void Journal::flush_frames() {
  while (pending_frames_ > 0 && !full_) {
    uint64_t n = std::min<uint64_t>(pending_frames_, kScenarioMaxFrames);
    std::string text = "frame " + std::to_string(n);
    if (lines_.size() + text.size() + 1 > limit_) {
      full_ = true;
      break;
    }
    lines_ += text + "\n";
    ++commands_;
    pending_frames_ -= n;
  }
  // Zero when the loop wrote it all; otherwise the frames no line had room for.
  lost_frames_ += pending_frames_;
  pending_frames_ = 0;
}

Journal::LeftOut Journal::leave_out_input() {
  if (!input_.valid) return {};
  input_.valid = false;
  // Later lines are appended behind the input, so its offset still holds; the extra 1 takes its
  // newline.
  lines_.erase(input_.start, input_.line.size() + 1);
  --commands_;
  return {input_.line, input_.step};
}

void Journal::frames(uint64_t count) {
  if (full_) {
    lost_frames_ += count;
    return;
  }
  pending_frames_ += count;
  /* a full command's worth is written at once, so that text() adds at most one line */
  if (pending_frames_ >= static_cast<uint64_t>(kScenarioMaxFrames)) {
    // With a cap of 32,400, a call for 70,000 frames on an empty count writes two full lines and
    // leaves 5,200 pending.
    uint64_t rest = pending_frames_ % kScenarioMaxFrames;
    pending_frames_ -= rest;
    flush_frames();
    if (full_)
      lost_frames_ += rest;
    else
      pending_frames_ = rest;
  }
}

void Journal::set(uint32_t id, double value) {
  // Checked before the flush, so that a refused value leaves the journal as it was.
  auto text = exact_value_text(id, value);
  if (!text) throw BenchError("variable " + std::to_string(id) + ": a value no scenario line can give");
  // Pending frames ran before this change, so their line has to come first.
  flush_frames();
  input("set " + std::to_string(id) + " " + *text);
}

void Journal::press(int x, int y, MouseButton button) {
  flush_frames();
  input("press " + position(x, y) + button_word(button));
}

void Journal::release() {
  flush_frames();
  // Not an input: after a crash that follows the release, leave_out_input() still takes out the
  // press or change before it.
  line("release");
}

void Journal::click(int x, int y, MouseButton button, int hold) {
  flush_frames();
  input("click " + position(x, y) + button_word(button) + (hold > 1 ? " hold " + std::to_string(hold) : ""));
}

void Journal::notify(uint32_t notification) {
  flush_frames();
  input("notify " + std::to_string(notification));
}

void Journal::clear() { *this = Journal(limit_); }

std::string Journal::text() const {
  std::string out =
      "# Morvaltine session journal: what was applied to the session since the module was loaded.\n"
      "# morvaltine-bench run replays it to the same frame.\n";
  out += lines_;
  // Written into the copy alone, so that frames after this call still merge with the pending ones.
  if (pending_frames_ > 0) out += "frame " + std::to_string(pending_frames_) + "\n";
  if (!full_) out += unreplayed_;
  if (full_)
    out += "# JOURNAL FULL at " + std::to_string(limit_) + " bytes: " + std::to_string(lost_frames_) +
           " frames and " + std::to_string(lost_changes_) +
           " other steps after this line were not recorded, so a replay stops short of the session.\n";
  return out;
}

}  // namespace bench
