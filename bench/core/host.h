/*
** The substitute host: the nine panel services over a gauge's element chain, the
** schedule of routines and notifications, mouse delivery, and the record of key
** events and sounds. One Host drives one gauge; all its calls into the module
** happen on the thread that calls it.
*/
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench/core/frame.h"
#include "bench/core/mouse.h"
#include "bench/core/text_buffer.h"
#include "bench/core/variables.h"
#include "bench/core/x87_mode.h"
#include "host/gauge_interface.h"

namespace bench {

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

  /* Runs every call into the module under this x87 precision and rounding, where
     the module computes on the x87 unit (the Windows bench); the host's own
     services keep the bench's control word. Until it is called the module runs
     under X87Mode{} (53 bits, to nearest). Elsewhere a no-op: the CLI refuses the
     option there (kNoX87). */
  void set_x87_mode(X87Mode mode);
  /* The control word of calls into the module; none off the x87 unit. */
  std::optional<uint16_t> module_control_word() const { return module_fpu_; }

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
    std::string callee[2];               /* its callbacks' names, for the call record */
  };
  friend struct Services;

  void walk(ELEMENT_HEADER* root);
  void refresh(MODULE_VAR& var, bool bcd);
  void update_elements(ELEMENT_HEADER* root);
  void plot_elements(ELEMENT_HEADER* root);

  /* bare notifications inside a schedule, reported with it */
  void send(uint32_t notification);
  /* Nothing is thrown through the module, which has no unwind tables: a text it
     left unterminated or wrote past its buffer, and a service that failed, are
     recorded while it runs and thrown (BenchError) once its routine has returned. */
  void record_fault(std::string what);
  void check_faults();

  GAUGEHDR* gauge_;
  IMPORT_TABLE* imports_;
  VariableStore& variables_;
  PANELS services_{};
  PANELS* previous_services_ = nullptr; /* another host's table, put back when this one goes */
  std::vector<ElementState> elements_;
  Frame frame_;
  bool loaded_ = false;
  std::string fault_;                  /* the first, until reported */
  std::optional<uint16_t> module_fpu_; /* x87 control word for calls into the module */
  std::optional<uint16_t> bench_fpu_;  /* and the bench's own, for the services */
  uint64_t frames_ = 0;                /* frames run, for the call record */
  /* the routines' names (query, install, initialize, update, generate, draw, kill,
     service callback), for the call record */
  std::string routine_names_[8];
  std::string click_callee_;
  class Active;
  class Calling;
  template <auto Work, typename Signature>
  friend struct ServiceSlot;
};

}  // namespace bench
