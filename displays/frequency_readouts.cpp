/*
** The eight frequency windows: four binary-coded digits become "1d1d2.d3d4",
** parsed, narrowed to a 32-bit float and printed again with two decimals.
*/
#include "displays/callbacks.h"
#include "host/platform.h"

/* Every digit can be up to 15, so "1%d%d.%d%d" can make "11515.1515": ten
   characters and the terminator. wsprintfA takes no size, so the array holds the
   worst case. */
enum { kIntermediateCapacity = 16 };

/* A value with two or more digits above 9 makes a text longer than the window's
   buffer; it is cut to the buffer (seven characters), never written beyond it. */
static double frequency_text(ELEMENT_STRING* element) {
  uint32_t v = element->source_var[0].var_value.n;
  int d1 = (int)((v >> 12) & 0xF);
  int d2 = (int)((v >> 8) & 0xF);
  int d3 = (int)((v >> 4) & 0xF);
  int d4 = (int)(v & 0xF);
  char intermediate[kIntermediateCapacity];
  platform_format_unbounded(intermediate, "1%d%d.%d%d", d1, d2, d3, d4);
  float mhz = platform_narrow(platform_parse_double(intermediate));
  platform_format_double(element->string, kFrequencyTextCapacity, "%.2f", (double)mhz);
  return 13.0;
}

extern "C" {
double HOST_CALL com1_active_text_cb(ELEMENT_STRING* element) { return frequency_text(element); }
double HOST_CALL com1_standby_text_cb(ELEMENT_STRING* element) { return frequency_text(element); }
double HOST_CALL nav1_active_text_cb(ELEMENT_STRING* element) { return frequency_text(element); }
double HOST_CALL nav1_standby_text_cb(ELEMENT_STRING* element) { return frequency_text(element); }
double HOST_CALL com2_active_text_cb(ELEMENT_STRING* element) { return frequency_text(element); }
double HOST_CALL com2_standby_text_cb(ELEMENT_STRING* element) { return frequency_text(element); }
double HOST_CALL nav2_active_text_cb(ELEMENT_STRING* element) { return frequency_text(element); }
double HOST_CALL nav2_standby_text_cb(ELEMENT_STRING* element) { return frequency_text(element); }
}
