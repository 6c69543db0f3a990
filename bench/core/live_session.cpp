/*
** The live session: events between frames, hold repeat, the log.
*/
#include "bench/core/live_session.h"

#include <exception>

#include "bench/base/strings.h"
#include "bench/core/frame_json.h"
#include "bench/core/variables.h"

namespace bench {

const char* sound_url(std::string_view file) {
  if (equal_nocase(file, "sound\\click2.wav") || equal_nocase(file, "sound/click2.wav"))
    return "/sound/click2.wav";
  return nullptr;
}

LiveSession::LiveSession(Session& session, Start start, size_t journal_limit_bytes)
    : session_(session), areas_(session.mouse_areas()), journal_(journal_limit_bytes) {
  if (start == Start::first_frame) {
    try {
      // A failure here does not leave the constructor, so the session exists and stopped_ or the
      // log can tell of it.
      frames(1);
    } catch (const std::exception& e) {
      if (stopped_.empty()) note("error", e.what()); /* a stop is the driver's to say */
    }
  }
  // Needed where frames() did not get to collect: no first frame was asked for, or it failed.
  collect("");
}

/* Once, in the log, when the journal stops recording. */
void LiveSession::journaled() {
  if (!journal_.full() || journal_full_noted_) return;
  journal_full_noted_ = true;
  note("error",
       "the session journal is full (" + std::to_string(journal_.limit_bytes()) +
           " bytes): nothing from here on is recorded, so a saved scenario stops short of the session");
}

// Runs a step that enters the module. When the module stops, the input last journaled is taken out
// and kept in left_out_, the message goes to stopped_, and the exception travels on; from then on
// stopped_ bars further steps. Other exceptions pass through and leave stopped_ empty. The step's
// input must be in the journal before the call.
template <class Step>
auto LiveSession::guarded(Step&& step) {
  if (!stopped_.empty()) throw ModuleStopped(stopped_, "");
  try {
    return step();
  } catch (const ModuleStopped& e) {
    left_out_ = journal_.leave_out_input();
    stopped_ = e.what();
    stopped_messages_ = e.messages();
    throw;
  }
}

void LiveSession::note(std::string kind, std::string text, const char* sound) {
  // Sequence numbers run on when old entries are dropped, so an entry keeps its number.
  log_.push_back({next_seq_++, std::move(kind), std::move(text), sound});
  while (log_.size() > kLogEntries) log_.pop_front();
}

/* What the module asked of the host since the last look, in the log. */
void LiveSession::collect(const std::string& control) {
  // The three *_seen_ counters mark how far each record has been logged, so an entry is logged
  // once however often this runs.
  const Frame& f = frame();
  for (; keys_seen_ < f.key_events.size(); ++keys_seen_) {
    const KeyEvent& k = f.key_events[keys_seen_];
    note("key", "key event " + hex(k.id) + " " + std::to_string(k.param) +
                    (control.empty() ? "" : " (" + control + ")"));
  }
  for (; sounds_seen_ < f.sounds.size(); ++sounds_seen_) {
    const char* url = sound_url(f.sounds[sounds_seen_]);
    note("sound", "sound " + f.sounds[sounds_seen_] + (url ? "" : " (not shipped by the bench)"), url);
  }
  for (; model_seen_ < session_.log.size(); ++model_seen_) note("model", session_.log[model_seen_]);
  /* all of it is in the log now; keep a window so hours of presses stay bounded */
  if (keys_seen_ > 2 * kRecordWindow || sounds_seen_ > 2 * kRecordWindow) {
    auto [keys, sounds] = session_.trim_record(kRecordWindow);
    // Both counters index the trimmed records, so they move down by what was dropped. With a
    // window of 100, 201 logged keys are cut to the last 100 and keys_seen_ becomes 100.
    keys_seen_ -= keys;
    sounds_seen_ -= sounds;
  }
  if (model_seen_ > 2 * kRecordWindow) {
    auto drop = static_cast<std::ptrdiff_t>(model_seen_ - kRecordWindow);
    session_.log.erase(session_.log.begin(), session_.log.begin() + drop);
    model_seen_ = kRecordWindow;
  }
}

// `first` is true for the press itself and false for repeats from frames(), which neither log a
// press nor rearm the hold.
void LiveSession::call(const Press& p, bool first) {
  ClickResult r = session_.click(p.x, p.y, p.button, 1);
  if (first) {
    std::string where = "press " + std::string(p.button == MouseButton::left ? "left" : "right") + " at " +
                        std::to_string(p.x) + "," + std::to_string(p.y);
    if (r.area == 0)
      note("press", where + ": no area");
    else
      note("press",
           where + ": area " + std::to_string(r.area) + " " + r.name + (r.calls == 0 ? ", not called" : ""));
    bool repeating = false;
    if (r.calls > 0)
      for (const MouseArea& a : areas_)
        if (a.number == r.area) repeating = repeats(a, p.button);
    // A press in no area, or one the module was not called for, is armed as not repeating.
    hold_.press(repeating);
    held_ = p;
  }
  collect(r.name);
}

void LiveSession::apply(const PanelEvent& event) {
  /* nothing more is taken, or journaled, for a module that stopped */
  if (!stopped_.empty() && !std::holds_alternative<SetOverlay>(event)) throw ModuleStopped(stopped_, "");
  if (auto* p = std::get_if<Press>(&event)) {
    // Journaled before the call, so that guarded() has this press to take out if the module stops
    // in it.
    journal_.press(p->x, p->y, p->button);
    journaled();
    guarded([&] { call(*p, true); });
  } else if (std::holds_alternative<Release>(event)) {
    journal_.release();
    journaled();
    hold_.release();
  } else if (auto* v = std::get_if<SetVariable>(&event)) {
    const VariableInfo* info = find_variable(v->id);
    std::string name = std::string(info ? info->name : "variable") + " (" + std::to_string(v->id) + ")";
    // Tested before journal_.set(), which throws for such a value.
    if (!exact_value_text(v->id, v->value)) {
      /* the host delivers it as 32 bits, and the journal could not write it back */
      note("error", name + ": " + dump(number(v->value)) +
                        " is not a raw frequency value (a whole number from 0 to 0xFFFFFFFF); not applied");
      return;
    }
    journal_.set(v->id, v->value);
    journaled();
    // No guarded() here: if the next frame stops the module, this change is still the last input
    // and is the one left out.
    session_.variables().set(v->id, v->value);
    std::string shown = info && info->type == VarType::bcd32
                            ? bcd_to_mhz_text(static_cast<uint32_t>(v->value))
                            : dump(number(v->value));
    note("variable", name + " = " + shown);
  } else if (auto* o = std::get_if<SetOverlay>(&event)) {
    overlay_ = o->on; /* drawn by the caller over the frame; not part of it */
  }
}

void LiveSession::frames(int count) {
  for (int i = 0; i < count; ++i) {
    if (!stopped_.empty()) throw ModuleStopped(stopped_, "");
    // Counted before it runs, so the frame that stops the module is counted too.
    journal_.frames(1);
    journaled();
    ++frames_run_;
    guarded([&] {
      session_.run_frame();
      collect("");
      /* the repeat comes between this frame and the next, where the page's events come */
      if (hold_.tick()) call(held_, false);
    });
  }
}

ClickResult LiveSession::click(int x, int y, MouseButton button, int repeats) {
  if (!stopped_.empty()) throw ModuleStopped(stopped_, "");
  journal_.click(x, y, button, repeats);
  journaled();
  // A held press ends before the click, so its repeats do not go on in later frames.
  hold_.release();
  ClickResult r = guarded([&] { return session_.click(x, y, button, repeats); });
  note("press", "click " + std::string(button == MouseButton::left ? "left" : "right") + " at " +
                    std::to_string(x) + "," + std::to_string(y) + ": " +
                    (r.area ? "area " + std::to_string(r.area) + " " + r.name : "no area") + ", " +
                    std::to_string(r.calls) + " call(s)");
  collect(r.name);
  return r;
}

void LiveSession::notify(uint32_t notification) {
  if (!stopped_.empty()) throw ModuleStopped(stopped_, "");
  journal_.notify(notification);
  journaled();
  guarded([&] { session_.notify(notification); });
  collect("");
}

// The events come before the frame, in order. The first one to throw skips the rest and the frame;
// the error is logged and not passed to the caller.
void LiveSession::tick(std::span<const PanelEvent> events) {
  try {
    for (const PanelEvent& e : events) apply(e);
    frames(1);
  } catch (const std::exception& e) {
    note("error", e.what());
  }
}

}  // namespace bench
