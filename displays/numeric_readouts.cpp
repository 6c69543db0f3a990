/*
** The DME lines, MIN, HDG and GS: a number narrowed to a 32-bit float, held
** between 0 and 999 (all but the heading) and shown as "%03.0f".
*/
#include "displays/callbacks.h"
#include "displays/panel_state.h"
#include "host/platform.h"

static const double kKnotsPerMetrePerSecond = 1.9438;

static float held(float w) {
  if (w > 999.0f) w = 999.0f; /* NaN fails this test and stays NaN */
  if (!(w >= 0.0f)) w = 0.0f; /* NaN fails this one and becomes 0 */
  if (w == 0.0f) w = 0.0f;    /* -0 passes "at least 0" but must not show "-00" */
  return w;
}

static double show(ELEMENT_STRING* element, float w) {
  platform_format_double(element->string, element->max_string, "%03.0f", (double)w);
  return (double)w;
}

static double dme_text(ELEMENT_STRING* element, int32_t mode, RadioVar distance, RadioVar speed) {
  float w = (float)radio_var(mode == 0 ? distance : speed);
  return show(element, held(w));
}

extern "C" {

double HOST_CALL nav1_dme_text_cb(ELEMENT_STRING* element) {
  return dme_text(element, panel_state.nav1_dme_mode, kNav1DmeDistance, kNav1DmeSpeed);
}

double HOST_CALL nav2_dme_text_cb(ELEMENT_STRING* element) {
  return dme_text(element, panel_state.nav2_dme_mode, kNav2DmeDistance, kNav2DmeSpeed);
}

double HOST_CALL min_text_cb(ELEMENT_STRING* element) {
  return show(element, held((float)element->source_var[0].var_value.d));
}

/* Not held: a heading of 999.5 or more or of -99.5 or less shows more than three
   characters. One that would not fit the seven characters of its buffer, or that
   is not a number at all, shows "---", the same on every C runtime. */
double HOST_CALL hdg_text_cb(ELEMENT_STRING* element) {
  float w = (float)element->source_var[0].var_value.d;
  if (w > -999999.5f && w < 9999999.5f) return show(element, w);
  uint32_t i = 0;
  for (const char* dashes = "---"; i + 1 < element->max_string && dashes[i] != '\0'; ++i)
    element->string[i] = dashes[i];
  if (element->max_string > 0) element->string[i] = '\0';
  return (double)w;
}

double HOST_CALL gs_text_cb(ELEMENT_STRING* element) {
  float w = (float)element->source_var[0].var_value.d;
  w = (float)((double)w * kKnotsPerMetrePerSecond);
  return show(element, held(w));
}

} /* extern "C" */
