/*
** The element tree: 24 records in one chain, `background` first and
** `power_cover` last, each naming the element drawn after it.
*/
#ifndef MORVALTINE_PANEL_ELEMENT_TREE_H
#define MORVALTINE_PANEL_ELEMENT_TREE_H

#include "host/gauge_interface.h"

enum { kElementCount = 24 };

/* The gauge header that every element record names; module/gauge.cpp defines it. */
extern "C" GAUGEHDR gauge_header;

/* The gauge header's element list: the root alone, with no terminating entry. */
extern ELEMENT_HEADER* element_root[1];

/* Every element's own failure list, in drawing order: one all-zero entry each. */
extern FAILURE_RECORD failure_lists[kElementCount][1];

extern ELEMENT_STATIC_IMAGE background;
extern ELEMENT_STRING com1_active_text, com1_standby_text, nav1_active_text, nav1_standby_text;
extern ELEMENT_STRING com2_active_text, com2_standby_text, nav2_active_text, nav2_standby_text;
extern ELEMENT_ICON com_select_lamp, nav_select_lamp;
extern ELEMENT_STRING gs_text, hdg_text, nav1_dme_text, min_text, nav2_dme_text;
extern ELEMENT_ICON nav1_dme_label, nav2_dme_label, nav1_dme_units, nav2_dme_units;
extern ELEMENT_ICON power_switch;
extern ELEMENT_SLIDER cdi1_needle, cdi2_needle;
extern ELEMENT_ICON power_cover;

/* 91/254 to 15 significant digits: the literal, not the quotient, so that 127
   moves the pointer just under 45.5 pixels. */
inline constexpr double kNeedleScaleX = 0.358267716535433;

#endif
