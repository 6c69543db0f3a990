/*
** The substitute host: the nine panel services over a gauge's element chain, the
** schedule of routines and notifications, mouse delivery, and the record of key
** events and sounds. One Host drives one gauge; all its calls into the module
** happen on the thread that calls it.
*/
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench/core/frame.h"
#include "bench/core/mouse.h"
#include "bench/core/variables.h"
#include "host/gauge_interface.h"

namespace bench {

/* Every string element gets a text buffer of this many bytes, the longest text that
   Morvaltine's callbacks write (a frequency window or the heading) with its
   terminator. The record carries no capacity; the buffer is the host's. */
inline constexpr size_t kTextCapacity = 8;

/* One string element's text buffer: kTextCapacity bytes, then guard bytes that
   nothing may write (poisoned where AddressSanitizer runs). Refilled with
   kTextFill before every callback, so a text left without its terminator shows. */
class TextBuffer {
 public:
  static constexpr size_t kGuard = 16;
  static constexpr char kTextFill = '\x7F';
  static constexpr char kGuardFill = '\xA5';

  TextBuffer();
  ~TextBuffer();
  TextBuffer(TextBuffer&&) noexcept = default;
  TextBuffer& operator=(TextBuffer&&) noexcept = default;

  char* data() { return bytes_.get(); }
  void refill();
  bool guard_intact() const;
  /* the text before its terminator; false when none lies within kTextCapacity */
  bool terminated() const;
  std::string text() const;

 private:
  std::unique_ptr<char[]> bytes_;
};

class Host {
 public:
  /* Writes the host's service table into the module's import table. */
  Host(GAUGEHDR* gauge, IMPORT_TABLE* imports, VariableStore& variables);
  ~Host(); /* kills the gauge if it was loaded */
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  /* query, install, initialize, each between its pre and post notification */
  void load(uint32_t install_value = 0);
  /* update and draw between their notifications; the Frame is then current */
  void run_frame();
  void generate(uint32_t value = 0);
  void kill();
  /* a bare notification to the gauge's service callback */
  void notify(uint32_t notification);

  /* A press at (x, y) of the gauge, held for `repeats` repeat periods (1: a click).
     Repeat areas are called once per repeat period, others once. */
  ClickResult click(int x, int y, MouseButton button = MouseButton::left, int repeats = 1);
  std::vector<MouseArea> mouse_areas() const;

  const Frame& frame() const { return frame_; }
  /* Drops all but the last `keep` key events and sounds of the record, for a
     session that runs for hours; returns how many of each it dropped. */
  std::pair<size_t, size_t> trim_record(size_t keep);
  GAUGEHDR* gauge() const { return gauge_; }
  VariableStore& variables() { return variables_; }

  /* Called for every key event after it is recorded: the radio model hooks in here. */
  std::function<void(const KeyEvent&, VariableStore&)> on_key_event;

  /* For the sound service of the hosting process: one PlaySoundA call, whole. */
  void record_sound(const char* file, const void* module, uint32_t flags);

  /* Runs the module under this x87 precision control, 24, 53 or 64 bits, where it
     computes on the x87 unit (the Windows bench); 0 leaves the control word as the
     bench's C runtime set it. Elsewhere any other value is refused. Set it before
     load(). Throws BenchError. */
  void set_x87_precision(int bits);
  /* Whether this build's module calls compute on the x87 unit. */
  static bool has_x87();
  static const char* const kNoX87; /* why the option is refused elsewhere */

  struct ServiceCall {
    std::string service;
    const void* element; /* the element passed, if any */
    uint32_t value;
  };
  /* Every service the module called, in order, when tracing is on. */
  bool trace_services = false;
  std::vector<ServiceCall> service_calls;

 private:
  struct ElementState {
    ELEMENT_HEADER* element;
    TextBuffer text; /* string elements only */
    double value = 0, value_x = 0, value_y = 0;
    bool bcd[3] = {false, false, false}; /* which source variables arrive as frequency digits */
    const char* font = nullptr;          /* the face name last copied into the Frame */
  };
  friend struct Services;

  void walk(ELEMENT_HEADER* root);
  void refresh(MODULE_VAR& var, bool bcd);
  void update_elements(ELEMENT_HEADER* root);
  void plot_elements(ELEMENT_HEADER* root);

  /* A text the module left unterminated or wrote past its buffer: reported once
     the module's routine has returned, never thrown through the module. */
  void check_texts();

  GAUGEHDR* gauge_;
  IMPORT_TABLE* imports_;
  VariableStore& variables_;
  PANELS services_{};
  PANELS* previous_services_ = nullptr; /* another host's table, put back when this one goes */
  std::vector<ElementState> elements_;
  Frame frame_;
  bool loaded_ = false;
  std::string text_fault_;
  std::optional<uint16_t> module_fpu_; /* x87 control word for calls into the module */
  std::optional<uint16_t> bench_fpu_;  /* and the bench's own, for the services */
  class Active;
};

}  // namespace bench
