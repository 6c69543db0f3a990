/*
** The host's schedule and services, against a small gauge of the test's own, and
** one frame of the real module.
*/
#include "bench/core/host.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/base/error.h"
#include "bench/core/call_record.h"
#include "bench/core/frame_json.h"
#include "bench/core/session.h"

namespace {

// Log of the routine calls in the order they ran. It is shared by the whole file and nothing
// clears it by itself, so a test that compares it must clear it first.
std::vector<std::string> calls;
// The Host sets panels when it is built and takes it back when it is destroyed, so the routines
// below can reach the services just while a Host on this table is alive.
IMPORT_TABLE imports = {.panels_id = 0x0F};
// Head of the element chain. Tests that use this gauge point it at the text element before they
// build a Host, and the routines pass it on to the list services.
ELEMENT_HEADER* root_list[1];

void note(const std::string& what) { calls.push_back(what); }
void HOST_CALL query() {
  note("query");
  imports.panels->element_list_query(root_list[0]);
}
void HOST_CALL install(uint32_t v) { note("install " + std::to_string(v)); }
void HOST_CALL initialize() { note("initialize"); }
void HOST_CALL update() {
  note("update");
  imports.panels->element_list_update(root_list[0]);
}
void HOST_CALL generate(uint32_t v) { note("generate " + std::to_string(v)); }
void HOST_CALL draw() {
  note("draw");
  imports.panels->element_list_plot(root_list[0]);
}
void HOST_CALL kill() { note("kill"); }
// Keeps the middle argument, the notification number, which is what lets the log show where each
// routine falls between its two notifications.
void HOST_CALL service(uint32_t, uint32_t n, uint32_t) { note("notify " + std::to_string(n)); }

/* What the callback found in the buffer before it wrote. */
std::string found_before;
// Copies the whole buffer before touching it, then writes seven x's and a terminator, the longest
// text that fits in 8 bytes. The 7.5 it returns is what the frame must carry as the element's
// value.
double HOST_CALL fill_text(ELEMENT_STRING* e) {
  found_before.assign(e->string, bench::kTextCapacity);
  std::memset(e->string, 'x', bench::kTextCapacity - 1);
  e->string[bench::kTextCapacity - 1] = '\0';
  return 7.5;
}
double HOST_CALL unterminated_text(ELEMENT_STRING* e) {
  // Seven characters and no terminator: the text ends properly only if the eighth byte happens to
  // be zero, which the host's non-zero fill rules out.
  std::memcpy(e->string, "11515.1", 7); /* the eighth byte left as the host filled it */
  return 0;
}
double HOST_CALL overlong_text(ELEMENT_STRING* e) {
  // Nine digits and their terminator make 10 bytes, two more than the 8-byte buffer holds.
  std::memcpy(e->string, "123456789", 10);
  return 0;
}
// What the icon's callback returns. A test that changes it must put 2.0 back, because other tests
// expect image 2.
double icon_value = 2.0;
double HOST_CALL two(ELEMENT_ICON*) { return icon_value; }

// Hidden, yet its callback still runs and its image is still worked out: the value 2 selects image
// 2, and 0x500 + 2 gives bitmap 0x502.
ELEMENT_ICON hidden_icon = {.header = {.element_type = kElementIcon,
                                       .resource_id = 0x500,
                                       .position = {3, 4},
                                       .image_flags = kImageFlagsDefault | kHideBit},
                            .picture_count = 4,
                            .update_cb = two};
// The successors of the text element, ended by a null pointer. The chain is therefore the text,
// then the icon, which fixes their places 0 and 1 in the frame's elements.
ELEMENT_HEADER* next_icon[2] = {&hidden_icon.header, nullptr};
// Tests swap update_cb to provoke failures. The object outlives each Host, so whoever changes the
// callback must restore fill_text or set it before relying on it.
ELEMENT_STRING text = {.header = {.element_type = kElementString,
                                  .resource_id = 0xFFFFFFFF,
                                  .position = {1, 2},
                                  .next_element = next_icon},
                       .source_var = {{.id = 23}},
                       .update_cb = fill_text};

GAUGEHDR header = {.gauge_header_version = 800,
                   .gauge_name = "Test",
                   .elements_list = root_list,
                   .query_routine = query,
                   .install_routine = install,
                   .initialize_routine = initialize,
                   .update_routine = update,
                   .generate_routine = generate,
                   .draw_routine = draw,
                   .kill_routine = kill,
                   .gauge_callback = service};

}  // namespace

// Each routine sits between an even number and the odd one after it: 0 and 1 around query, 2 and 3
// around install, 12 and 13 around kill. Drawing uses 10 and 11 but comes before generate's 8 and
// 9, because run_frame is called first here.
TEST(host_schedule, routines_run_between_their_pre_and_post_notifications) {
  root_list[0] = &text.header;
  calls.clear();
  bench::VariableStore vars;
  {
    // The inner scope matters: kill and its two notifications come from the Host's destructor, so
    // the log is complete only after the closing brace.
    bench::Host host(&header, &imports, vars);
    EXPECT_NE(imports.panels, nullptr);
    host.load(7);
    host.run_frame();
    host.generate(9);
  }
  std::vector<std::string> expected = {
      "notify 0",   "query",    "notify 1",   "notify 2", "install 7", "notify 3",  "notify 4",
      "initialize", "notify 5", "notify 6",   "update",   "notify 7",  "notify 10", "draw",
      "notify 11",  "notify 8", "generate 9", "notify 9", "notify 12", "kill",      "notify 13"};
  EXPECT_EQ(calls, expected);
  EXPECT_EQ(imports.panels, nullptr) << "the service table is withdrawn with the host";
}

TEST(host_services, strings_get_the_host_capacity_and_hidden_elements_are_marked) {
  root_list[0] = &text.header;
  text.update_cb = fill_text;
  bench::VariableStore vars;
  bench::Host host(&header, &imports, vars);
  host.load();
  host.run_frame();
  // fill_text copies exactly kTextCapacity bytes, so this pins the capacity itself at 8 and says
  // nothing of the contents.
  EXPECT_EQ(found_before.size(), 8u);
  // The digits are read off one per four bits: 0x1825 spells 1825, whereas the plain number 1825
  // would be 0x721.
  EXPECT_EQ(text.source_var[0].var_value.n, 0x1825u) << "a frequency arrives as its 32-bit digits";
  const bench::Frame& f = host.frame();
  // The hidden icon is counted too: hiding marks an element in the frame and does not drop it.
  ASSERT_EQ(f.elements.size(), 2u);
  EXPECT_EQ(f.elements[0].text, "xxxxxxx");
  EXPECT_EQ(f.elements[0].value, 7.5);
  EXPECT_TRUE(f.elements[1].hidden);
  EXPECT_EQ(f.elements[1].image, 2);
  EXPECT_EQ(f.elements[1].bitmap, 0x502u);
}

TEST(host_services, an_icon_shows_an_image_within_its_count) {
  root_list[0] = &text.header;
  text.update_cb = fill_text;
  bench::VariableStore vars;
  bench::Host host(&header, &imports, vars);
  host.load();
  struct Case {
    double value;
    int image;
  } cases[] = {
      /* a fraction is cut, not rounded, below the top as at it */
      {1.6, 1},
      {0.5, 0},
      {2.999, 2},
      {3.99, 3},
      {4.0, 3},
      {1e9, 3},
      {-1.0, 0},
      {-0.5, 0},
      /* a gauge other than ours may return anything: NaN shows the first image */
      {std::nan(""), 0},
      {-std::nan(""), 0},
      {INFINITY, 3},
      {-INFINITY, 0},
  }; /* picture_count 4 */
  // One Host serves all the rows, so each frame must work out the image afresh from the callback's
  // value. With 4 pictures the images are 0 to 3: 3.99 is cut to 3, and 4.0 or anything above is
  // held at 3.
  for (const Case& c : cases) {
    icon_value = c.value;
    host.run_frame();
    EXPECT_EQ(host.frame().elements[1].image, c.image) << c.value;
  }
  icon_value = 2.0;
}

TEST(frame_json, values_json_cannot_hold_are_written_as_the_bench_reads_them) {
  struct Case {
    double value;
    const char* written;
  } cases[] = {{INFINITY, "inf"}, {-INFINITY, "-inf"}, {NAN, "nan"}};
  // JSON numbers have no form for infinity or NaN, so these three values have to arrive as
  // strings.
  for (const Case& c : cases) {
    bench::FrameElement e;
    e.kind = bench::ElementKind::string;
    e.value = c.value;
    EXPECT_EQ(bench::to_json(e)["value"], c.written);
  }
}

TEST(host_frame, the_real_module_shows_the_default_flight_state) {
  bench::Session session(MORVALTINE_BIN_DIR "/Morvaltine.so");
  // Two frames are needed: the first draw turns the display on, and only a frame after it shows
  // the texts and the last element's image 1.
  session.host().run_frame();
  session.host().run_frame();
  auto j = bench::to_json(session.host().frame());
  EXPECT_EQ(j["gauge"], "Morvaltine");
  ASSERT_EQ(j["elements"].size(), 24u);
  const char* texts[] = {"118.25", "121.50", "110.50", "113.90", "124.85", "119.10", "115.70", "108.20"};
  // Element 0 is the background, so the eight frequency texts start at place 1.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(j["elements"][i + 1]["text"], texts[i]);
  EXPECT_EQ(j["elements"][12]["text"], "275");
  EXPECT_EQ(j["elements"][23]["image"], 1) << "the display is on after the first draw";
  EXPECT_TRUE(j["key_events"].empty());
  /* each name is the element's: the texts it shows by default tell them apart */
  struct Named {
    int index;
    const char* name;
    const char* text;
  } names[] = {{1, "background", ""},
               {2, "com1_active_text", "118.25"},
               {3, "com1_standby_text", "121.50"},
               {4, "nav1_active_text", "110.50"},
               {5, "nav1_standby_text", "113.90"},
               {6, "com2_active_text", "124.85"},
               {7, "com2_standby_text", "119.10"},
               {8, "nav2_active_text", "115.70"},
               {9, "nav2_standby_text", "108.20"},
               {10, "com_select_lamp", ""},
               {11, "nav_select_lamp", ""},
               {12, "gs_text", ""},
               {13, "hdg_text", "275"},
               {14, "nav1_dme_text", ""},
               {15, "min_text", ""},
               {16, "nav2_dme_text", ""},
               {17, "nav1_dme_label", ""},
               {18, "nav2_dme_label", ""},
               {19, "nav1_dme_units", ""},
               {20, "nav2_dme_units", ""},
               {21, "power_switch", ""},
               {22, "cdi1_needle", ""},
               {23, "cdi2_needle", ""},
               {24, "power_cover", ""}};
  // element_name counts from 1 and the JSON array from 0, hence the index - 1 below. An empty text
  // in the table means that only the name is checked, not that the element shows nothing.
  for (const Named& n : names) {
    EXPECT_STREQ(bench::element_name("Morvaltine", n.index), n.name) << n.index;
    if (*n.text) {
      EXPECT_EQ(j["elements"][n.index - 1]["text"], n.text) << n.name;
    }
  }
}

/* A module may not count on a zeroed buffer: each call finds it full of non-zero
   bytes, so a text without its terminator is reported and never shown. */
TEST(host_services, every_text_callback_finds_its_buffer_filled_and_must_terminate_its_text) {
  root_list[0] = &text.header;
  bench::VariableStore vars;
  bench::Host host(&header, &imports, vars);
  host.load();
  // Two frames, because fill_text leaves x's and a zero behind in the first: the second passes
  // only if the host fills the buffer again before each call.
  for (int frame = 0; frame < 2; ++frame) {
    text.update_cb = fill_text;
    host.run_frame();
    EXPECT_EQ(found_before, std::string(bench::kTextCapacity, bench::TextBuffer::kTextFill))
        << "frame " << frame;
  }
  text.update_cb = unterminated_text;
  try {
    // The error must come out of run_frame itself. Its message counts elements from 1, so the text
    // at the head of the chain is element 1.
    host.run_frame();
    ADD_FAILURE() << "an unterminated text passed";
  } catch (const bench::BenchError& e) {
    EXPECT_STREQ(e.what(),
                 "element 1 left its text without a terminator in the 8-byte buffer the host gives it");
  }
  // The same Host goes on after the failure: with a good callback back in place, the next frame
  // must not carry the old error.
  text.update_cb = fill_text;
  host.run_frame();
  EXPECT_EQ(host.frame().elements[0].text, "xxxxxxx") << "the next frame is drawn again";
}

/* Guard bytes follow every buffer: under AddressSanitizer a write past it stops
   the process at the write, elsewhere the frame reports it. */
TEST(host_services, a_text_past_the_host_capacity_is_caught) {
  root_list[0] = &text.header;
  // Building the Host inside the lambda keeps the whole run in one statement, which the death test
  // can execute in a child process and the other branch in this one.
  auto overrun = [] {
    bench::VariableStore vars;
    bench::Host host(&header, &imports, vars);
    host.load();
    text.update_cb = overlong_text;
    host.run_frame();
  };
#if defined(__SANITIZE_ADDRESS__)
  // The threadsafe style starts the test program anew for the child instead of going on from a
  // bare fork, which is unreliable once threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(overrun(), "heap-buffer-overflow|use-after-poison");
#else
  EXPECT_THROW(overrun(), bench::BenchError);
#endif
  // Needed for the branch that throws: there the lambda ran in this process and left overlong_text
  // in the shared element.
  text.update_cb = fill_text;
}

/* The module has no unwind tables: a service that fails returns 0 to it, the
   module's routine runs to its end, and the Host reports the failure after. */
namespace failing {

IMPORT_TABLE imports = {.panels_id = 0x0F};
// With the element's own header in slot 0 the chain loops for ever; with null there it ends after
// one element. Slot 1 stays null throughout.
ELEMENT_HEADER* loop_next[2];
ELEMENT_STATIC_IMAGE looping = {.header = {.element_type = kElementStaticImage, .next_element = loop_next}};
ELEMENT_HEADER* root_list[1] = {&looping.header};
bool update_returned = false;
// 99 is a value the services are not expected to return, so a later 0 shows that the call came
// back and its result was stored.
uint32_t update_result = 99;
uint32_t key_result = 99;

// Calls the second service whatever the first returned, so one run can hold two failures. The flag
// is set last: it stays false if anything cuts the routine short.
void HOST_CALL update() {
  update_result = imports.panels->element_list_update(root_list[0]);
  key_result = imports.panels->trigger_key_event(0x10065, 0);
  update_returned = true;
}

// Only the update routine is given. The others stay null, so loading, drawing and closing this
// gauge also exercise a Host that has no such routine to call.
GAUGEHDR header = {.gauge_header_version = 800,
                   .gauge_name = "Failing",
                   .elements_list = root_list,
                   .update_routine = update};

}  // namespace failing

TEST(host_services, a_failing_service_is_reported_after_the_module_routine_returned) {
  struct Case {
    const char* what;
    bool loop;         /* the element chain never ends */
    bool radio_throws; /* the key-event hook fails */
    const char* error; /* the first failure, reported */
  };
  const Case cases[] = {
      {"an element chain that does not end", true, false, "the element chain does not end"},
      {"a key event the bench fails on", false, true, "radio model out of order"},
      {"both: the first is reported", true, true, "the element chain does not end"},
  };
  for (const Case& c : cases) {
    failing::loop_next[0] = c.loop ? &failing::looping.header : nullptr;
    failing::update_returned = false;
    // Reset for each row, or the values of the row before could satisfy the checks below.
    failing::update_result = failing::key_result = 99;
    bench::VariableStore vars;
    bench::Host host(&failing::header, &failing::imports, vars);
    if (c.radio_throws)
      host.on_key_event = [](const bench::KeyEvent&, bench::VariableStore&) {
        // Thrown as a runtime_error from inside a service, yet caught below as a BenchError with
        // the same text: the Host holds the failure and raises its own error once the routine has
        // returned.
        throw std::runtime_error("radio model out of order");
      };
    host.load();
    try {
      host.run_frame();
      ADD_FAILURE() << c.what << ": no error";
    } catch (const bench::BenchError& e) {
      EXPECT_STREQ(e.what(), c.error) << c.what;
    }
    EXPECT_TRUE(failing::update_returned) << c.what << ": the routine ran to its end";
    // Both results are 0 in each row, also where that service did not fail, so it is the error
    // from run_frame that tells the rows apart.
    EXPECT_EQ(failing::update_result, 0u) << c.what;
    EXPECT_EQ(failing::key_result, 0u) << c.what;
    // One event is expected even where the hook throws, and where the chain failed before it:
    // neither failure keeps the event out of the frame.
    ASSERT_EQ(host.frame().key_events.size(), 1u) << c.what << ": the key event is recorded all the same";
    // Both causes are removed before the next frame, so an error there could only be the old one
    // reported a second time.
    failing::loop_next[0] = nullptr;
    host.on_key_event = nullptr;
    EXPECT_NO_THROW(host.run_frame()) << c.what << ": reported once";
  }
}

TEST(host_services, a_service_called_outside_a_call_from_the_host_is_reported_by_the_next_call) {
  failing::loop_next[0] = nullptr;
  bench::VariableStore vars;
  // Gives the variable a value other than 0, so that the 0.0 found below proves the lookup was
  // refused and not answered with an unset variable.
  vars.set(23, 5.0);
  bench::Host host(&failing::header, &failing::imports, vars);
  host.load();
  MODULE_VAR var = {.id = 23};
  // This falls between load and run_frame, when no routine of the module is running. It has no
  // call of its own to report through, so the error waits for run_frame.
  failing::imports.panels->lookup_var(&var); /* as a thread of the module's own would */
  EXPECT_EQ(var.var_value.d, 0.0) << "nothing is served outside a call";
  try {
    host.run_frame();
    ADD_FAILURE() << "the stray call passed";
  } catch (const bench::BenchError& e) {
    EXPECT_STREQ(e.what(), "the module called a host service outside a call from the host");
  }
  // The stray call is reported once and then forgotten.
  EXPECT_NO_THROW(host.run_frame());
}

namespace {
namespace named {

/* A gauge that takes the known gauge's name, with `elements` texts and `areas`
   mouse areas; its callbacks are not exported (as a Windows module's never are) and
   note the name the host's call record gives them. */
IMPORT_TABLE imports = {.panels_id = 0x0F};
ELEMENT_HEADER* root_list[1];
std::vector<std::string> callees;
std::string area_seen;
// Turns null into an empty text, since building a std::string from a null pointer is undefined.
const char* text_of(const char* s) { return s != nullptr ? s : ""; }
// Only ever or-ed into and never reset, so one bad callback in any row stays visible to the end of
// the test.
bool inactive_inside = false; /* a callback that found the record not marked as a call */
double HOST_CALL note_callee(ELEMENT_STRING* e) {
  callees.push_back(text_of(bench::recorded_callee()));
  inactive_inside |= bench::call_record().active == 0;
  // An empty text still needs its terminator: without this byte the host would report the element.
  e->string[0] = '\0';
  return 0;
}
int32_t HOST_CALL note_area(uint32_t, uint32_t) {
  area_seen = std::string(text_of(bench::recorded_callee())) + " " + text_of(bench::recorded_area_name());
  return 0;
}
void HOST_CALL query() { imports.panels->element_list_query(root_list[0]); }
void HOST_CALL update() { imports.panels->element_list_update(root_list[0]); }

// Owns everything the header points to. The vectors of texts and successors get their full size at
// once, so the addresses taken in the constructor stay good. A copy would still point into the
// original, and the Gauge must outlive the Host that uses it.
struct Gauge {
  std::vector<ELEMENT_STRING> texts;
  std::vector<std::array<ELEMENT_HEADER*, 2>> next;
  std::vector<MOUSERECT> mouse;
  GAUGEHDR header{};
  // Needs at least one element, as it takes the address of texts[0] for the root list. That list
  // is shared, so the Gauge built last is the one the routines walk.
  Gauge(size_t elements, size_t areas) : texts(elements), next(elements) {
    for (size_t i = 0; i < elements; ++i) {
      texts[i].header.element_type = kElementString;
      texts[i].header.resource_id = 0xFFFFFFFF;
      texts[i].update_cb = note_callee;
      // Each element leads to the next through a list of one pointer and a null; the last gets two
      // nulls, which ends the chain.
      next[i] = {i + 1 < elements ? &texts[i + 1].header : nullptr, nullptr};
      texts[i].header.next_element = next[i].data();
    }
    root_list[0] = &texts[0].header;
    // The table is nested: a parent entry, its child areas, the parent's end, then the end of the
    // table. The areas are 10 by 10 and side by side, so area i starts at x = 10 * i.
    mouse.push_back({.rect_type = kMouseParent});
    for (size_t i = 0; i < areas; ++i)
      mouse.push_back({.rect_type = kMouseChild,
                       .relative_box = {int32_t(i) * 10, 0, 10, 10},
                       .mouse_flags = kMouseLeftSingle,
                       .mouse_function = note_area});
    mouse.push_back({.rect_type = kMouseEndOfParent});
    mouse.push_back({.rect_type = kMouseEndOfTable});
    // Filled in last because mouse.data() is only final once the vector has stopped growing.
    header = {.gauge_header_version = 800,
              .gauge_name = "Morvaltine",
              .elements_list = root_list,
              .query_routine = query,
              .update_routine = update,
              .mouse_rect = mouse.data()};
  }
};

}  // namespace named
}  // namespace

TEST(host_services, known_names_are_given_only_to_a_gauge_laid_out_as_the_known_one) {
  struct Case {
    size_t elements, areas;
    const char* third;      /* the third element's callback */
    const char* first_area; /* the first mouse area's function and name */
  } cases[] = {
      {24, 26, "com1_standby_text_cb", "the mouse function com1_transfer"},
      {3, 1, "the string callback", "the mouse function "},
      {24, 2, "com1_standby_text_cb", "the mouse function "},
  };
  // The gauge bears the known name in every row, so only the counts decide. The last row shows
  // that they are judged apart: 24 elements earn the callback names while 2 areas earn no area
  // name, which leaves just the separator after "the mouse function".
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.elements) + " elements, " + std::to_string(c.areas) + " areas");
    named::Gauge gauge(c.elements, c.areas);
    named::callees.clear();
    bench::VariableStore vars;
    bench::Host host(&gauge.header, &named::imports, vars);
    host.load();
    host.run_frame();
    // Stops the test if callbacks are missing, since the next line reads the third entry. The
    // count also shows that a frame calls each text's callback once.
    ASSERT_EQ(named::callees.size(), c.elements);
    EXPECT_EQ(named::callees[2], c.third);
    // The point (5, 5) lies in the first area, which spans 0 to 10 both ways, and a plain click
    // must match its left-button flag.
    host.click(5, 5);
    EXPECT_EQ(named::area_seen, c.first_area);
    /* marked as a call inside, and not once it returned: a fault or an exit there
       is the module's, one after it the bench's */
    EXPECT_FALSE(named::inactive_inside);
    EXPECT_EQ(bench::call_record().active, 0u);
    EXPECT_STREQ(bench::recorded_callee(), "");
    EXPECT_STREQ(bench::recorded_area_name(), "");
  }
}

TEST(x87_mode, the_option_names_a_precision_and_a_rounding) {
  using bench::X87Rounding;
  struct Case {
    const char* text;
    int precision;
    X87Rounding rounding;
  };
  // The rounding may be left out and is then nearest; a written "nearest" gives the same mode.
  for (Case c : {Case{"53", 53, X87Rounding::nearest}, Case{"24", 24, X87Rounding::nearest},
                 Case{"64", 64, X87Rounding::nearest}, Case{"53,down", 53, X87Rounding::down},
                 Case{"24,up", 24, X87Rounding::up}, Case{"64,zero", 64, X87Rounding::zero},
                 Case{"53,nearest", 53, X87Rounding::nearest}}) {
    bench::X87Mode mode = bench::parse_x87_mode(c.text);
    EXPECT_EQ(mode.precision, c.precision) << c.text;
    EXPECT_EQ(mode.rounding, c.rounding) << c.text;
  }
  // The whole text must match: an unknown precision, an empty part on either side of the comma, a
  // third part, a space, a hex number or capitals are each refused, not read in part.
  for (const char* bad :
       {"", "32", "53,", ",down", "53,sideways", "53,down,up", "53 ,down", "0x35", "53,DOWN"})
    EXPECT_THROW(bench::parse_x87_mode(bad), bench::BenchError) << '"' << bad << '"';
  EXPECT_EQ(bench::X87Mode{}, bench::parse_x87_mode("53")) << "the default is 53 bits, to nearest";
}

/* Precision in bits 8-9, rounding in bits 10-11; the rest of the word kept. */
TEST(x87_mode, makes_the_control_word_from_the_one_it_replaces) {
  using bench::X87Rounding;
  struct Case {
    bench::X87Mode mode;
    uint16_t base;
    uint16_t word;
  };
  // Precision 24, 53 and 64 become 0, 2 and 3; nearest, down, up and zero become 0 to 3. For 64
  // with up on 0x027F that is 0x300 + 0x800 + 0x7F = 0x0B7F. The last row starts from 0x1372 to
  // show that bit 12 and the low byte 0x72 survive, giving 0x1472.
  for (Case c :
       {Case{{53, X87Rounding::nearest}, 0x037F, 0x027F}, Case{{24, X87Rounding::nearest}, 0x037F, 0x007F},
        Case{{64, X87Rounding::up}, 0x027F, 0x0B7F}, Case{{53, X87Rounding::down}, 0x037F, 0x067F},
        Case{{53, X87Rounding::zero}, 0x0F7F, 0x0E7F}, Case{{24, X87Rounding::down}, 0x1372, 0x1472}})
    EXPECT_EQ(bench::x87_word(c.mode, c.base), c.word) << std::hex << c.base;
}
