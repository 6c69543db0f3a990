/*
** The scenario runner: one command a step.
*/
#include "bench/core/scenario_runner.h"

#include <algorithm>
#include <iomanip>
#include <sstream>

#include "bench/base/error.h"
#include "bench/core/frame_json.h"

namespace bench {

namespace {

// Runs a parsed scenario against a live session and reports each step as data. step() takes the
// command at next_ and either runs a slice of a long frame command itself or hands the command to
// run(), which drives the session or checks its current frame. An expectation that does not hold
// comes back from run() as a failed result; a BenchError thrown underneath is caught in step() and
// becomes an error result. After an ok step the session's log lines from logged_ on join the
// notes.
std::string format_number(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

}  // namespace

std::string describe_frame(const Frame& frame) {
  std::ostringstream s;
  s << "gauge " << frame.gauge << "\n";
  for (const FrameElement& e : frame.elements) {
    // setw covers just the next item and does not cut a longer one; left stays in force until
    // right resets it.
    s << std::setw(3) << e.index << "  " << std::left << std::setw(7) << kind_name(e.kind) << std::setw(19)
      << element_name(frame.gauge, frame.elements.size(), e.index) << std::right << "(" << e.x << ", " << e.y
      << ")";
    switch (e.kind) {
      case ElementKind::static_image: s << "  bitmap " << hex(e.bitmap); break;
      case ElementKind::string: s << "  \"" << e.text << "\""; break;
      case ElementKind::icon: s << "  image " << e.image << " (bitmap " << hex(e.bitmap) << ")"; break;
      case ElementKind::slider:
        s << "  value " << format_number(e.value_x) << ", offset " << format_number(e.offset_x);
        break;
    }
    if (e.hidden) s << "  hidden";
    s << "\n";
  }
  s << "key events:";
  for (const KeyEvent& k : frame.key_events) s << " " << hex(k.id);
  s << "\nsounds:";
  for (const std::string& f : frame.sounds) s << " " << f;
  s << "\n";
  return s.str();
}

// On a session that has run no frame, logged_ starts at 0, so lines already in its log come out
// with the first ok step.
ScenarioRunner::ScenarioRunner(LiveSession& live, std::vector<ScenarioCommand> commands, std::string file,
                               ScenarioEffects effects)
    : live_(live),
      commands_(std::move(commands)),
      file_(std::move(file)),
      effects_(std::move(effects)),
      /* a session that has run already has shown its log elsewhere */
      logged_(live.frames_run() == 0 ? 0 : live.session().log.size()) {}

StepResult ScenarioRunner::step(int max_frames) {
  if (done()) return {};
  const ScenarioCommand& c = commands_[next_];
  // At least one frame a step: a bound of 0 would leave a frame command unfinished forever.
  const int slice = std::max(max_frames, 1);
  // With `frame 50` and a bound of 20, two steps are cut (50 and 30 left), and the third finds 10
  // left and goes through run(). A remainder equal to the bound is not cut, so `more` is set only
  // when frames are left.
  const bool cut = c.op == ScenarioCommand::Op::frame && c.count - frames_done_ > slice;
  StepResult r;
  try {
    if (cut) {
      frames_done_ += slice;
      live_.frames(slice);
      r.more = true;
    } else {
      // Advanced before run(), so a command that throws is already behind the runner; c still
      // refers to it for the line number.
      ++next_;
      r = run(c);
    }
  } catch (const BenchError& e) {
    // A cut command has not been stepped over yet; without this, the next step would start the
    // failed frame command again.
    if (cut) ++next_;
    r = {};
    r.status = StepResult::Status::error;
    r.message = e.what();
    r.exit_status = e.exit_status();
  }
  // The count belongs to one frame command. run() has read it by now, and the next command must
  // start from 0.
  if (!r.more) frames_done_ = 0;
  r.line = c.line;
  if (r.status == StepResult::Status::ok) {
    const auto& log = live_.session().log;
    for (; logged_ < log.size(); ++logged_) r.notes.push_back(log[logged_]);
  }
  return r;
}

StepResult ScenarioRunner::run(const ScenarioCommand& c) {
  StepResult r;
  const Frame& frame = live_.frame();
  bool have_frame = live_.frames_run() > 0;
  // Returns a copy of r, so notes stored in it before the failure go out with it.
  auto failed = [&](std::string expected, std::string actual) {
    r.status = StepResult::Status::failed;
    r.expected = std::move(expected);
    r.actual = std::move(actual);
    return r;
  };
  // Null before the first frame and for an index outside 1 to the element count; index 1 is
  // elements[0].
  auto element = [&]() -> const FrameElement* {
    if (!have_frame || c.index < 1 || c.index > static_cast<int>(frame.elements.size())) return nullptr;
    return &frame.elements[static_cast<size_t>(c.index) - 1];
  };
  auto no_element = [&]() {
    return failed("element " + std::to_string(c.index),
                  have_frame ? "the frame has " + std::to_string(frame.elements.size()) + " elements"
                             : "no frame has been run yet");
  };
  auto where = [&] { return printable(file_) + ":" + std::to_string(c.line) + ": "; };
  switch (c.op) {
    case ScenarioCommand::Op::set: live_.apply(SetVariable{c.id, c.value}); break;
    // The rest of the command: all of it when no earlier step was cut, 10 of 50 after two slices
    // of 20.
    case ScenarioCommand::Op::frame: live_.frames(c.count - frames_done_); break;
    case ScenarioCommand::Op::notify: live_.notify(c.id); break;
    case ScenarioCommand::Op::click: {
      ClickResult k = live_.click(c.x, c.y, c.button, c.count);
      r.notes.push_back("click (" + std::to_string(c.x) + ", " + std::to_string(c.y) + ")" +
                        (c.button == MouseButton::right ? " right" : "") + ": " +
                        (k.area ? "area " + std::to_string(k.area) + " " + k.name : "no area") + ", " +
                        std::to_string(k.calls) + " call(s)");
      break;
    }
    case ScenarioCommand::Op::press: live_.apply(Press{c.x, c.y, c.button}); break;
    case ScenarioCommand::Op::release: live_.apply(Release{}); break;
    case ScenarioCommand::Op::expect_text: {
      const FrameElement* e = element();
      if (!e) return no_element();
      // The kind is checked before the text, so a wrong index is reported as the wrong kind of
      // element.
      if (e->kind != ElementKind::string) return failed("a string element", kind_name(e->kind));
      if (e->text != c.text) return failed("\"" + c.text + "\"", "\"" + e->text + "\"");
      break;
    }
    case ScenarioCommand::Op::expect_image: {
      const FrameElement* e = element();
      if (!e) return no_element();
      if (e->kind != ElementKind::icon) return failed("an icon element", kind_name(e->kind));
      if (e->image != c.image)
        return failed("image " + std::to_string(c.image), "image " + std::to_string(e->image));
      break;
    }
    case ScenarioCommand::Op::expect_hidden: {
      const FrameElement* e = element();
      if (!e) return no_element();
      if (e->hidden != c.hidden) return failed(c.hidden ? "hidden" : "shown", e->hidden ? "hidden" : "shown");
      break;
    }
    case ScenarioCommand::Op::expect_keys: {
      std::string expected, actual;
      for (uint32_t k : c.keys) expected += (expected.empty() ? "" : " ") + hex(k);
      for (const KeyEvent& k : frame.key_events) actual += (actual.empty() ? "" : " ") + hex(k.id);
      // Comparing the joined text makes order, number and repeats count: the same keys in another
      // order fail.
      if (expected != actual) return failed("keys [" + expected + "]", "keys [" + actual + "]");
      break;
    }
    case ScenarioCommand::Op::expect_sound: {
      const auto& sounds = frame.sounds;
      // One equal name anywhere in the frame is enough; other sounds do not matter.
      if (std::find(sounds.begin(), sounds.end(), c.text) == sounds.end()) {
        std::string actual;
        for (const std::string& f : sounds) actual += (actual.empty() ? "\"" : ", \"") + f + "\"";
        return failed("sound \"" + c.text + "\"", actual.empty() ? "no sound" : actual);
      }
      break;
    }
    case ScenarioCommand::Op::expect_sound_call: {
      const auto& calls = frame.sound_calls;
      // File and flags must match in the same call, not in two different ones.
      auto match = [&](const SoundCall& s) { return s.file == c.text && s.flags == c.id; };
      if (std::none_of(calls.begin(), calls.end(), match)) {
        std::string actual;
        for (const SoundCall& s : calls)
          actual += (actual.empty() ? "" : ", ") + ("\"" + s.file + "\" " + hex(s.flags));
        return failed("sound call \"" + c.text + "\" " + hex(c.id), actual.empty() ? "no sound" : actual);
      }
      break;
    }
    case ScenarioCommand::Op::expect_png: {
      if (!have_frame) return failed("a picture like " + c.text, "no frame has been run yet");
      if (!effects_.expect_png)
        throw BenchError(where() + "this bench cannot compare pictures; use the native bench");
      GoldenResult g = effects_.expect_png(live_, c.text);
      // Moved before the result is tested, so a failed comparison keeps its notes.
      r.notes = std::move(g.notes);
      if (!g.ok) return failed(std::move(g.expected), std::move(g.actual));
      break;
    }
    case ScenarioCommand::Op::png:
      // An error, where expect png without a frame is a failed expectation.
      if (!have_frame) throw BenchError(where() + "png before any frame");
      if (!effects_.write_png)
        throw BenchError(where() + "this bench cannot write PNG files; use the native bench");
      try {
        effects_.write_png(live_, c.text);
      } catch (const BenchError& e) {
        // Thrown again to put FILE:LINE in front; the exit status is passed on.
        throw BenchError(where() + e.what(), e.exit_status());
      }
      break;
    case ScenarioCommand::Op::dump:
      r.output = effects_.json ? dump(to_json(frame)) + "\n" : describe_frame(frame);
      break;
  }
  return r;
}

}  // namespace bench
