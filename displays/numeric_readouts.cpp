/*
** The DME lines, MIN, HDG and GS: a number narrowed to a 32-bit float, held
** between 0 and 999 (all but the heading) and shown as "%03.0f".
*/
#include "displays/callbacks.h"
#include "host/platform.h"
#include "state/panel_state.h"

static const double kKnotsPerMetrePerSecond = 1.9438;

static float held(float w) {
  if (w > 999.0f) w = 999.0f; /* NaN fails this test and stays NaN */
  if (!(w >= 0.0f)) w = 0.0f; /* NaN fails this one and becomes 0 */
  if (w == 0.0f) w = 0.0f;    /* -0 passes "at least 0" but must not show "-00" */
  return w;
}

static double show(ELEMENT_STRING* element, uint32_t capacity, float w) {
  platform_format_double(element->string, capacity, "%03.0f", (double)w);
  return (double)w;
}

static double show_held(ELEMENT_STRING* element, float w) {
  return show(element, kHeldTextCapacity, held(w));
}

static double dme_text(ELEMENT_STRING* element, int32_t mode, RadioVar distance, RadioVar speed) {
  return show_held(element, platform_narrow(radio_var(mode == 0 ? distance : speed)));
}

extern "C" {

double HOST_CALL nav1_dme_text_cb(ELEMENT_STRING* element) {
  return dme_text(element, panel_state.nav1_dme_mode, kNav1DmeDistance, kNav1DmeSpeed);
}

double HOST_CALL nav2_dme_text_cb(ELEMENT_STRING* element) {
  return dme_text(element, panel_state.nav2_dme_mode, kNav2DmeDistance, kNav2DmeSpeed);
}

double HOST_CALL min_text_cb(ELEMENT_STRING* element) {
  return show_held(element, platform_narrow(element->source_var[0].var_value.d));
}

/* Not held: a heading of 999.5 or more or of -99.5 or less shows more than three
   characters. One that would not fit the seven characters of its buffer, or that
   is not a number at all, shows "---", the same on every C runtime. */
double HOST_CALL hdg_text_cb(ELEMENT_STRING* element) {
  float w = platform_narrow(element->source_var[0].var_value.d);
  if (w > -999999.5f && w < 9999999.5f) return show(element, kHeadingTextCapacity, w);
  static_assert(kHeadingTextCapacity >= 4, "room for the dashes");
  element->string[0] = '-';
  element->string[1] = '-';
  element->string[2] = '-';
  element->string[3] = '\0';
  return (double)w;
}

/* The product is a 64-bit double whatever precision the host has set the x87
   unit to; narrowed straight from an 80-bit register it could round differently. */
double HOST_CALL gs_text_cb(ELEMENT_STRING* element) {
  float w = platform_narrow(element->source_var[0].var_value.d);
  w = platform_narrow(platform_multiply_double((double)w, kKnotsPerMetrePerSecond));
  return show_held(element, w);
}

} /* extern "C" */
