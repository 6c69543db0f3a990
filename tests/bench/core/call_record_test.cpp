/*
** The crash record's sentence: every kind, every phase, the numbers it carries,
** and a record cut to its buffer without a byte past it.
*/
#include "bench/core/call_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using bench::CallPhase;
using bench::CrashKind;
using bench::ModuleCrash;

// Compares the sentence made from a crash record with the exact words expected. The first test
// feeds finished ModuleCrash values straight to crash_text. The next ones start from a CallRecord,
// whose names sit in fixed char arrays, and follow it through crash_of into a ModuleCrash. The
// last ones hold describe_call and describe_crash to the buffer size they are given, and check the
// names signal_text writes. No test shares state with another.
ModuleCrash crash(CrashKind kind, int code, const char* routine, int element, CallPhase phase, uint64_t frame,
                  int area = 0, const char* area_name = "") {
  ModuleCrash c;
  c.kind = kind;
  // The kind decides what the number is: an exit status, a signal number, a 32-bit exception code,
  // seconds for a hang (2 gives "within 2 s") or MiB for memory. Exception codes with the top bit
  // set need a cast to fit an int, yet must print unsigned, as 0xe06d7363 does.
  c.code = code;
  c.routine = routine;
  c.element = element;
  c.area = area;
  c.area_name = area_name;
  c.phase = phase;
  c.frame = frame;
  return c;
}

// The rows also fix what is left out: element 0, area 0, an empty area name and phase none add no
// words, and an empty routine reads "the module". Update and draw are "of frame N"; a click is
// "after frame N", or has no frame at all when N is 0.
TEST(crash_text, says_how_the_module_ended_and_where) {
  struct Case {
    ModuleCrash crash;
    const char* says;
  } cases[] = {
      {crash(CrashKind::exit, 0, "com1_standby_text_cb", 5, CallPhase::update, 12),
       "the module ended the process (exit 0) in com1_standby_text_cb, element 5, during update of frame 12"},
      {crash(CrashKind::exit, 1, "the update routine", 0, CallPhase::update, 3),
       "the module ended the process (exit 1) in the update routine, during update of frame 3"},
      {crash(CrashKind::signal, 11, "faulty_draw", 0, CallPhase::draw, 7),
       "the module crashed (SIGSEGV) in faulty_draw, during draw of frame 7"},
      /* the first frame's draw is frame 1, not "after frame" */
      {crash(CrashKind::signal, 6, "faulty_draw", 2, CallPhase::draw, 1),
       "the module crashed (SIGABRT) in faulty_draw, element 2, during draw of frame 1"},
      {crash(CrashKind::signal, 9, "", 0, CallPhase::update, 2),
       "the module crashed (SIGKILL) in the module, during update of frame 2"},
      {crash(CrashKind::signal, 64, "x", 0, CallPhase::none, 0), "the module crashed (signal 64) in x"},
      {crash(CrashKind::signal, 7, "faulty_press", 0, CallPhase::click, 3, 1, "COM1"),
       "the module crashed (SIGBUS) in faulty_press, area 1 COM1, during a click after frame 3"},
      {crash(CrashKind::signal, 8, "the mouse function", 0, CallPhase::click, 0, 4),
       "the module crashed (SIGFPE) in the mouse function, area 4, during a click"},
      {crash(CrashKind::exception, static_cast<int>(0xC0000005u), "the string callback", 1, CallPhase::update,
             1),
       "the module crashed (access violation) in the string callback, element 1, during update of frame 1"},
      {crash(CrashKind::exception, static_cast<int>(0xC00000FDu), "the draw routine", 0, CallPhase::draw, 4),
       "the module crashed (stack overflow) in the draw routine, during draw of frame 4"},
      {crash(CrashKind::exception, 0x40000015, "the string callback", 1, CallPhase::update, 2),
       "the module crashed (abort) in the string callback, element 1, during update of frame 2"},
      {crash(CrashKind::exception, static_cast<int>(0xE06D7363u), "the kill routine", 0, CallPhase::kill, 9),
       "the module crashed (exception 0xe06d7363) in the kill routine, during kill after frame 9"},
      {crash(CrashKind::hang, 2, "faulty_initialize", 0, CallPhase::load, 0),
       "the module did not return within 2 s: in faulty_initialize, during load"},
      {crash(CrashKind::hang, 2, "the service callback", 0, CallPhase::notification, 5),
       "the module did not return within 2 s: in the service callback, during a notification after frame 5"},
      {crash(CrashKind::memory, 1024, "faulty_text_cb", 1, CallPhase::update, 1),
       "the module went past its memory limit (1024 MiB) in faulty_text_cb, element 1, during update of "
       "frame 1"},
      {crash(CrashKind::signal, 11, "the module's constructors", 0, CallPhase::load, 0),
       "the module crashed (SIGSEGV) in the module's constructors, during load"},
      {crash(CrashKind::exit, 0, "the generate routine", 0, CallPhase::generate, 2),
       "the module ended the process (exit 0) in the generate routine, during generate after frame 2"},
  };
  // The whole sentence is compared, so a stray comma or space fails too.
  for (const auto& c : cases) EXPECT_EQ(bench::crash_text(c.crash), c.says);
}

TEST(crash_text, is_the_record_read_back_from_a_child) {
  bench::CallRecord r;
  r.set_callee("com1_standby_text_cb");
  r.element = 5;
  r.phase = CallPhase::update;
  r.frame = 12;
  r.active = 1;
  // The record says only where the child was. How it ended is passed in beside it.
  const ModuleCrash c = bench::crash_of(r, CrashKind::exit, 0);
  EXPECT_EQ(c.routine, "com1_standby_text_cb");
  EXPECT_EQ(c.element, 5);
  EXPECT_EQ(c.phase, CallPhase::update);
  EXPECT_EQ(c.frame, 12u);
  EXPECT_EQ(
      bench::crash_text(c),
      "the module ended the process (exit 0) in com1_standby_text_cb, element 5, during update of frame 12");

  /* every phase a child writes comes back as it is */
  for (CallPhase phase : {CallPhase::none, CallPhase::load, CallPhase::update, CallPhase::draw,
                          CallPhase::generate, CallPhase::click, CallPhase::notification, CallPhase::kill}) {
    r.phase = phase;
    EXPECT_EQ(bench::crash_of(r, CrashKind::signal, 11).phase, phase) << bench::phase_name(phase);
  }

  /* a record a child left without terminators and with a phase of no known kind */
  std::memset(r.callee, 'a', sizeof r.callee);
  // With no NUL in either array, crash_of has to stop at the size of the field. Searching for a
  // terminator would run on into whatever follows.
  std::memset(r.area_name, 'b', sizeof r.area_name);
  r.phase = static_cast<CallPhase>(99);
  const ModuleCrash wild = bench::crash_of(r, CrashKind::signal, 11);
  EXPECT_EQ(wild.routine, std::string(sizeof r.callee, 'a'));
  EXPECT_EQ(wild.area_name, std::string(sizeof r.area_name, 'b'));
  // An unknown phase becomes none, so the sentence simply says nothing about when.
  EXPECT_EQ(wild.phase, CallPhase::none);
}

TEST(crash_text, a_long_name_is_cut_to_its_field) {
  bench::CallRecord r;
  // The name has to be longer than both arrays. If one grew past 301 bytes, all 300 characters
  // would fit and the expected length would no longer hold.
  const std::string name(300, 'n');
  r.set_callee(name.c_str());
  EXPECT_EQ(std::strlen(r.callee), sizeof r.callee - 1);
  r.set_area_name(name.c_str());
  EXPECT_EQ(std::strlen(r.area_name), sizeof r.area_name - 1);
  // Null counts as an empty name, and it must also wipe the long name stored before it.
  r.set_callee(nullptr);
  EXPECT_STREQ(r.callee, "");
}

TEST(describe_call, cuts_at_its_buffer_and_writes_nothing_past_it) {
  bench::CallRecord r;
  r.set_callee("com1_standby_text_cb");
  r.element = 5;
  r.phase = CallPhase::update;
  r.frame = 812;
  const std::string whole = "in com1_standby_text_cb, element 5, during update of frame 812";
  // The whole text is 62 characters, so size 62 loses the last one and 63 is the first that fits.
  // Size 1 has room for the terminator alone, and size 10 gives "in com1_s". Size 0 is not tried,
  // since size - 1 below would wrap.
  for (size_t size : {size_t(1), size_t(2), size_t(10), whole.size(), whole.size() + 1, size_t(200)}) {
    char buffer[256];
    // The text contains no '#', so a byte that is still '#' was not written.
    std::memset(buffer, '#', sizeof buffer);
    const size_t n = bench::describe_call(r, buffer, size);
    const size_t fits = std::min(whole.size(), size - 1);
    // The result counts the characters written, not the length the full text would need, as
    // snprintf would return.
    EXPECT_EQ(n, fits) << size;
    EXPECT_EQ(std::string(buffer, n), whole.substr(0, fits)) << size;
    EXPECT_EQ(buffer[n], '\0') << size;
    EXPECT_EQ(buffer[size], '#') << "a byte past a buffer of " << size;
  }
  char crash_line[40];
  std::memset(crash_line, '#', sizeof crash_line);
  // The array is 40 bytes but only 30 are offered: 29 characters, ending just before "(exit 0)",
  // and the terminator.
  const size_t n = bench::describe_crash(r, CrashKind::exit, 0, crash_line, 30);
  EXPECT_EQ(std::string(crash_line, n),
            std::string("the module ended the process (exit 0) in").substr(0, 29));
  EXPECT_EQ(crash_line[30], '#');
}

// The numbers are Linux's, where SIGBUS is 7. One without a name in the table, such as 31, falls
// back to "signal 31".
TEST(signal_text, names_the_signals_a_module_raises) {
  struct Case {
    int signal;
    const char* name;
  } cases[] = {{4, "SIGILL"},  {6, "SIGABRT"},  {7, "SIGBUS"},   {8, "SIGFPE"},
               {9, "SIGKILL"}, {11, "SIGSEGV"}, {15, "SIGTERM"}, {31, "signal 31"}};
  for (const auto& c : cases) {
    char name[32];
    // The returned length builds the string, so a wrong count fails even if the text in the buffer
    // is right.
    EXPECT_EQ(std::string(name, bench::signal_text(c.signal, name, sizeof name)), c.name);
  }
}

}  // namespace
