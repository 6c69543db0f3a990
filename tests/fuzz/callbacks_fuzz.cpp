/*
** libFuzzer target over the module's callbacks: arbitrary variable bit patterns,
** RadioVars, PanelState words and notifications, with every text written into a
** heap buffer of exactly what the callback's text needs, followed by poisoned guard
** bytes and filled with non-zero bytes before each call.
*/
#include <fuzzer/FuzzedDataProvider.h>
#include <sanitizer/asan_interface.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "controls/mouse_map.h"
#include "displays/callbacks.h"
#include "module/gauge.h"
#include "panel/element_tree.h"
#include "state/panel_state.h"

namespace {

// Decodes each fuzzer input into a run of steps, each either rendering one text or disturbing the
// rest of the module. Text steps call an element's callback on a fresh heap buffer, then check the
// bounds, the text's length and the result. The other steps write radio_vars, served or
// panel_state, send a notification, or call an icon or needle callback. Those three are shared, so
// what one step sets is seen by later ones. A broken expectation ends in an abort, which libFuzzer
// reports as a crash together with the input.
[[noreturn]] void fail(const char* what, const char* element) {
  std::fprintf(stderr, "callbacks_fuzz: %s (%s)\n", what, element);
  std::abort();
}

/* The values lookup_var serves, by RadioVars position; the fuzzer fills them. */
uint64_t served[kRadioVarCount];

// The value is copied as raw bits, so any NaN or subnormal pattern arrives unchanged. An id that
// matches no radio_vars entry leaves the variable's value as it was.
void HOST_CALL lookup_var(MODULE_VAR* var) {
  for (int i = 0; i < kRadioVarCount; ++i) {
    if (radio_vars.var[i].id == var->id) std::memcpy(&var->var_value.d, &served[i], sizeof(double));
  }
}
uint32_t HOST_CALL trigger_key_event(uint32_t, uint32_t) { return 0; }
uint32_t HOST_CALL element_list(ELEMENT_HEADER*) { return 0; }
uint32_t HOST_CALL element_list_arg(ELEMENT_HEADER*, uint32_t) { return 0; }

// Value initialization leaves the entries not assigned here zero, so a service the module newly
// calls needs a stub here too.
PANELS services = [] {
  PANELS p{};
  p.element_list_query = element_list;
  p.element_list_install = element_list_arg;
  p.element_list_initialize = element_list;
  p.element_list_update = element_list;
  p.element_list_generate = element_list_arg;
  p.element_list_plot = element_list;
  p.element_list_kill = element_list;
  p.trigger_key_event = trigger_key_event;
  p.lookup_var = lookup_var;
  return p;
}();

// Selects the member of var_value that is filled: n as a 32-bit integer or d as a double.
enum Input { kFrequency, kNumber };
enum Check { kFrequencyText, kHeldText, kHeadingText };

struct Text {
  const char* name;
  ELEMENT_STRING* element;
  Input input;
  Check check;
  uint32_t capacity; /* bytes the callback's longest text needs, terminator included */
};

const Text kTexts[] = {
    {"com1_active", &com1_active_text, kFrequency, kFrequencyText, 8},
    {"com1_standby", &com1_standby_text, kFrequency, kFrequencyText, 8},
    {"nav1_active", &nav1_active_text, kFrequency, kFrequencyText, 8},
    {"nav1_standby", &nav1_standby_text, kFrequency, kFrequencyText, 8},
    {"com2_active", &com2_active_text, kFrequency, kFrequencyText, 8},
    {"com2_standby", &com2_standby_text, kFrequency, kFrequencyText, 8},
    {"nav2_active", &nav2_active_text, kFrequency, kFrequencyText, 8},
    {"nav2_standby", &nav2_standby_text, kFrequency, kFrequencyText, 8},
    {"gs", &gs_text, kNumber, kHeldText, 4},
    {"hdg", &hdg_text, kNumber, kHeadingText, 8},
    {"nav1_dme", &nav1_dme_text, kNumber, kHeldText, 4},
    {"min", &min_text, kNumber, kHeldText, 4},
    {"nav2_dme", &nav2_dme_text, kNumber, kHeldText, 4},
};

constexpr size_t kGuard = 16;
constexpr unsigned char kFill = 0xA5;

void drive_text(const Text& t, FuzzedDataProvider& in) {
  // A copy, so that the module's own record never keeps a pointer to the buffer freed at the end.
  ELEMENT_STRING element = *t.element;
  uint32_t capacity = t.capacity;
  if (t.input == kFrequency) {
    element.source_var[0].var_value.n = in.ConsumeIntegral<uint32_t>();
  } else {
    // Drawing all 64 bits makes infinities, NaNs and subnormals reachable as well as ordinary
    // numbers.
    uint64_t b = in.ConsumeIntegral<uint64_t>();
    std::memcpy(&element.source_var[0].var_value.d, &b, sizeof b);
  }
  auto* bytes = static_cast<unsigned char*>(std::malloc(capacity + kGuard));
  std::memset(bytes, kFill, capacity + kGuard);
  // Poisoning stops an instrumented write at the faulting instruction; the fill pattern checked
  // afterwards also shows writes from code that is not instrumented.
  ASAN_POISON_MEMORY_REGION(bytes + capacity, kGuard);
  element.string = reinterpret_cast<char*>(bytes);

  // Called through the record's own pointer, so the element's wiring to its callback is exercised
  // too.
  double result = element.update_cb(&element);

  // Must come before the loop below, whose reads of the guard bytes would otherwise be reported
  // themselves.
  ASAN_UNPOISON_MEMORY_REGION(bytes + capacity, kGuard);
  for (size_t i = capacity; i < capacity + kGuard; ++i)
    if (bytes[i] != kFill) fail("wrote past its capacity", t.name);
  // The fill is non-zero, so a terminator found here was written by the callback.
  const void* end = std::memchr(bytes, '\0', capacity);
  if (end == nullptr) fail("text not terminated within its capacity", t.name);
  size_t length = static_cast<const unsigned char*>(end) - bytes;
  // Six characters for a text such as 118.25, seven when a digit above 9 widens it, as in 1101.23.
  if (t.check == kFrequencyText && (length < 6 || length > 7)) fail("frequency text length", t.name);
  if (t.check == kHeldText && length != 3) fail("held text length", t.name);
  // No upper limit is needed: the terminator was found within 8 bytes, so the length is at most 7.
  if (t.check == kHeadingText && length < 3) fail("heading text length", t.name);
  if (t.check == kHeldText && bytes[0] == '-') fail("held text negative", t.name);
  if (t.check == kFrequencyText && result != 13.0) fail("frequency result", t.name);
  // Written as a negated range because every comparison with NaN is false; result < 0 || result >
  // 999 would let NaN through.
  if (t.check == kHeldText && !(result >= 0.0 && result <= 999.0)) fail("held result out of 0..999", t.name);
  // -0.0 >= 0.0 is true, so the range check alone would accept a negative zero.
  if (t.check == kHeldText && std::signbit(result)) fail("held result negative zero", t.name);
  std::free(bytes);
}

void drive_other(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 5)) {
    case 0: {
      int i = in.ConsumeIntegralInRange(0, kRadioVarCount - 1);
      uint64_t b = in.ConsumeIntegral<uint64_t>();
      std::memcpy(&radio_vars.var[i].var_value.d, &b, sizeof b);
      break;
    }
    // Changes only what lookup_var will serve; radio_vars keeps its old value until the module
    // looks the variable up again.
    case 1: served[in.ConsumeIntegralInRange(0, kRadioVarCount - 1)] = in.ConsumeIntegral<uint64_t>(); break;
    case 2: {
      int32_t* words[] = {&panel_state.power_on, &panel_state.nav1_dme_mode, &panel_state.nav2_dme_mode,
                          &panel_state.initialized};
      *words[in.ConsumeIntegralInRange(0, 3)] = in.ConsumeIntegral<int32_t>();
      break;
    }
    case 3: {
      // Half the draws stay within 0 to 13, since a code drawn from all 32 bits would almost never
      // land on so small a number.
      uint32_t n =
          in.ConsumeBool() ? in.ConsumeIntegralInRange<uint32_t>(0, 13) : in.ConsumeIntegral<uint32_t>();
      gauge_service_cb(in.ConsumeIntegral<uint32_t>(), n, in.ConsumeIntegral<uint32_t>());
      break;
    }
    case 4: {
      ELEMENT_ICON* icons[] = {&power_cover,    &power_switch,   &nav1_dme_label,  &nav1_dme_units,
                               &nav2_dme_label, &nav2_dme_units, &com_select_lamp, &nav_select_lamp};
      ELEMENT_ICON* icon = icons[in.ConsumeIntegralInRange(0, 7)];
      // For the other icons the image is not checked, but the call still runs under the sanitizer.
      double image = icon->update_cb(icon);
      /* the switch words are fuzzed too, so only the annunciators are bounded here */
      if ((icon == &com_select_lamp || icon == &nav_select_lamp) && !(image >= 0 && image <= 3))
        fail("annunciator image out of 0..3", "lamp");
      break;
    }
    case 5: {
      ELEMENT_SLIDER* needle = in.ConsumeBool() ? &cdi1_needle : &cdi2_needle;
      // This step works on the module's own record, so the flags carry over from earlier calls and
      // the comparison needs the word as it stood just before.
      uint32_t before = needle->header.image_flags;
      uint64_t x = in.ConsumeIntegral<uint64_t>(), y = in.ConsumeIntegral<uint64_t>();
      std::memcpy(&needle->source_var_x.var_value.d, &x, sizeof x);
      std::memcpy(&needle->source_var_y.var_value.d, &y, sizeof y);
      bool x_axis = in.ConsumeBool();
      double v = x_axis ? needle->update_x_cb(needle) : needle->update_y_cb(needle);
      uint64_t got;
      std::memcpy(&got, &v, sizeof got);
      if (got != (x_axis ? x : y)) fail("pointer value changed", "needle");
      // The XOR leaves the bits that changed and the mask drops the hide bit. Going from 0x83 to
      // 0x83 | kHideBit therefore gives 0 and passes.
      if ((needle->header.image_flags ^ before) & ~uint32_t(kHideBit))
        fail("pointer flags other than hide", "needle");
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ImportTable.panels = &services;
  FuzzedDataProvider in(data, size);
  // Each pass takes at least one byte, so the loop ends. If the data runs out inside a step, the
  // provider returns the low end of each range and the step still completes.
  while (in.remaining_bytes() > 0) {
    if (in.ConsumeBool()) {
      drive_text(kTexts[in.ConsumeIntegralInRange<size_t>(0, std::size(kTexts) - 1)], in);
    } else {
      drive_other(in);
    }
  }
  return 0;
}
