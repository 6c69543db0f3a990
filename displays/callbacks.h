/*
** The service callback and the element callbacks: the frequency and numeric
** readouts, the annunciators, the switch images and the course pointers.
*/
#ifndef MORVALTINE_DISPLAYS_CALLBACKS_H
#define MORVALTINE_DISPLAYS_CALLBACKS_H

#include "host/gauge_interface.h"

/* The most each callback writes into the host's text buffer, terminator included;
   the record does not carry a capacity, so these bound every write. A frequency
   window holds every text of a value with at most one digit above 9 ("1101.23") and
   cuts the rest to seven characters; a held readout takes three digits; the
   heading, which is not held, up to seven characters (beyond that it shows "---"). */
enum : uint32_t {
  kFrequencyTextCapacity = 8,
  kHeldTextCapacity = 4,
  kHeadingTextCapacity = 8,
};

extern "C" {
void HOST_CALL gauge_service_cb(uint32_t gauge, uint32_t service_id, uint32_t extra);

double HOST_CALL com1_active_text_cb(ELEMENT_STRING* element);
double HOST_CALL com1_standby_text_cb(ELEMENT_STRING* element);
double HOST_CALL nav1_active_text_cb(ELEMENT_STRING* element);
double HOST_CALL nav1_standby_text_cb(ELEMENT_STRING* element);
double HOST_CALL com2_active_text_cb(ELEMENT_STRING* element);
double HOST_CALL com2_standby_text_cb(ELEMENT_STRING* element);
double HOST_CALL nav2_active_text_cb(ELEMENT_STRING* element);
double HOST_CALL nav2_standby_text_cb(ELEMENT_STRING* element);

double HOST_CALL nav1_dme_text_cb(ELEMENT_STRING* element);
double HOST_CALL nav2_dme_text_cb(ELEMENT_STRING* element);
double HOST_CALL min_text_cb(ELEMENT_STRING* element);
double HOST_CALL hdg_text_cb(ELEMENT_STRING* element);
double HOST_CALL gs_text_cb(ELEMENT_STRING* element);

double HOST_CALL power_cover_cb(ELEMENT_ICON* element);
double HOST_CALL power_switch_cb(ELEMENT_ICON* element);
double HOST_CALL nav1_dme_label_cb(ELEMENT_ICON* element);
double HOST_CALL nav1_dme_units_cb(ELEMENT_ICON* element);
double HOST_CALL nav2_dme_label_cb(ELEMENT_ICON* element);
double HOST_CALL nav2_dme_units_cb(ELEMENT_ICON* element);
double HOST_CALL com_select_lamp_cb(ELEMENT_ICON* element);
double HOST_CALL nav_select_lamp_cb(ELEMENT_ICON* element);

double HOST_CALL cdi1_needle_x_cb(ELEMENT_SLIDER* element);
double HOST_CALL cdi1_needle_y_cb(ELEMENT_SLIDER* element);
double HOST_CALL cdi2_needle_x_cb(ELEMENT_SLIDER* element);
double HOST_CALL cdi2_needle_y_cb(ELEMENT_SLIDER* element);
}

#endif
