/*
** The CDI pointers: each callback passes its axis value on unchanged and hides
** the pointer while its NAV receiver's variable reads 0.
*/
#include "displays/callbacks.h"
#include "state/panel_state.h"

/* Both callbacks of a pointer apply the same test, so they never disagree. */
static double needle(ELEMENT_SLIDER* element, double axis_value, RadioVar nav) {
  if (radio_var(nav) == 0.0)
    element->header.image_flags |= kHideBit;
  else
    element->header.image_flags &= ~(uint32_t)kHideBit;
  return axis_value;
}

extern "C" {
double HOST_CALL cdi1_needle_x_cb(ELEMENT_SLIDER* e) {
  return needle(e, e->source_var_x.var_value.d, kNav1Signal);
}
double HOST_CALL cdi1_needle_y_cb(ELEMENT_SLIDER* e) {
  return needle(e, e->source_var_y.var_value.d, kNav1Signal);
}
double HOST_CALL cdi2_needle_x_cb(ELEMENT_SLIDER* e) {
  return needle(e, e->source_var_x.var_value.d, kNav2Signal);
}
double HOST_CALL cdi2_needle_y_cb(ELEMENT_SLIDER* e) {
  return needle(e, e->source_var_y.var_value.d, kNav2Signal);
}
}
