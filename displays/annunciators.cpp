/*
** The images that follow the gauge's switches, and the COM ACT and NAV ACT
** annunciators that follow the receiver selection variables.
*/
#include "displays/callbacks.h"
#include "state/panel_state.h"

extern "C" {

double HOST_CALL power_cover_cb(ELEMENT_ICON*) { return (double)panel_state.power_on; }
double HOST_CALL power_switch_cb(ELEMENT_ICON*) { return (double)panel_state.power_on; }
double HOST_CALL nav1_dme_label_cb(ELEMENT_ICON*) { return (double)panel_state.nav1_dme_mode; }
double HOST_CALL nav1_dme_units_cb(ELEMENT_ICON*) { return (double)panel_state.nav1_dme_mode; }
double HOST_CALL nav2_dme_label_cb(ELEMENT_ICON*) { return (double)panel_state.nav2_dme_mode; }
double HOST_CALL nav2_dme_units_cb(ELEMENT_ICON*) { return (double)panel_state.nav2_dme_mode; }

/* Later tests override earlier ones: the highest variable reading exactly 1 wins. */
double HOST_CALL com_select_lamp_cb(ELEMENT_ICON*) {
  double result = 0;
  if (radio_var(kCom1Select) == 1.0) result = 1;
  if (radio_var(kCom2Select) == 1.0) result = 2;
  if (radio_var(kComBothSelect) == 1.0) result = 3;
  return result;
}

/* A negative value is neither 0 nor above it, so it blanks the annunciator. */
double HOST_CALL nav_select_lamp_cb(ELEMENT_ICON*) {
  double nav1 = radio_var(kNav1Signal);
  double nav2 = radio_var(kNav2Signal);
  double result = 0;
  if (nav1 > 0.0 && nav2 == 0.0) result = 1;
  if (nav1 == 0.0 && nav2 > 0.0) result = 2;
  if (nav1 > 0.0 && nav2 > 0.0) result = 3;
  return result;
}

} /* extern "C" */
