/*
** Holding a knob area down, frame by frame: the host calls a repeating area once on
** the press, then once after kRepeatDelayFrames and once every kRepeatPeriodFrames
** until the release (0.5 s, then 4.5 a second at the host's 18 frames a second). A
** hold that no release ends lapses after kHoldLimitFrames (30 s), for a page that
** went away with the button down. Pure.
*/
#pragma once

namespace bench {

constexpr int kFramesPerSecond = 18;
constexpr int kRepeatDelayFrames = 9;
constexpr int kRepeatPeriodFrames = 4;
constexpr int kHoldLimitFrames = 30 * kFramesPerSecond;

/* After each frame, whether the held area is to be called again before the next one. */
class HoldRepeat {
 public:
  /* after the press's own call; `repeating` when the area repeats for that button */
  void press(bool repeating) {
    held_ = repeating;
    until_next_ = kRepeatDelayFrames;
    frames_held_ = 0;
  }
  void release() { held_ = false; }
  bool held() const { return held_; }

  bool tick() {
    if (!held_) return false;
    if (++frames_held_ > kHoldLimitFrames) {
      held_ = false;
      return false;
    }
    if (--until_next_ > 0) return false;
    until_next_ = kRepeatPeriodFrames;
    return true;
  }

 private:
  bool held_ = false;
  int until_next_ = 0;
  int frames_held_ = 0;
};

}  // namespace bench
