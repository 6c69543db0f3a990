/*
** The mouse table and the 26 functions its rectangles call.
*/
#ifndef MORVALTINE_CONTROLS_MOUSE_MAP_H
#define MORVALTINE_CONTROLS_MOUSE_MAP_H

#include "host/gauge_interface.h"

/* The 29 entries are 26 areas plus the parent and two end markers. The array is sized by this
   constant: a surplus row fails to compile, but a missing one leaves a zeroed last entry, which
   reads as kMouseEndOfTable. */
enum { kMouseMapEntries = 29, kMouseAreaCount = 26 };

extern "C" {
extern MOUSERECT mouse_map[kMouseMapEntries];

/* Declared in table order. The signature must match MOUSE_FUNCTION, unused arguments included,
   because under __stdcall the called function removes them from the stack. */
int32_t HOST_CALL com1_transfer_click(uint32_t, uint32_t);
/* Switching on does not last while variable 773 reads 0: the next pre-update notification clears
   power_on again. */
int32_t HOST_CALL power_switch_click(uint32_t, uint32_t);
int32_t HOST_CALL nav1_transfer_click(uint32_t, uint32_t);
int32_t HOST_CALL com2_transfer_click(uint32_t, uint32_t);
int32_t HOST_CALL nav2_transfer_click(uint32_t, uint32_t);
/* This and knt1_click write 0 and 1 to the mode by which nav1_dme_text_cb picks distance or speed. */
int32_t HOST_CALL dme1_click(uint32_t, uint32_t);
int32_t HOST_CALL knt1_click(uint32_t, uint32_t);
int32_t HOST_CALL dme2_click(uint32_t, uint32_t);
int32_t HOST_CALL knt2_click(uint32_t, uint32_t);
int32_t HOST_CALL com1_whole_inc_click(uint32_t, uint32_t);
int32_t HOST_CALL com1_whole_dec_click(uint32_t, uint32_t);
int32_t HOST_CALL com1_fract_inc_click(uint32_t, uint32_t);
int32_t HOST_CALL com1_fract_dec_click(uint32_t, uint32_t);
int32_t HOST_CALL com2_whole_inc_click(uint32_t, uint32_t);
int32_t HOST_CALL com2_whole_dec_click(uint32_t, uint32_t);
int32_t HOST_CALL com2_fract_inc_click(uint32_t, uint32_t);
int32_t HOST_CALL com2_fract_dec_click(uint32_t, uint32_t);
int32_t HOST_CALL nav1_whole_inc_click(uint32_t, uint32_t);
int32_t HOST_CALL nav1_whole_dec_click(uint32_t, uint32_t);
int32_t HOST_CALL nav1_fract_inc_click(uint32_t, uint32_t);
int32_t HOST_CALL nav1_fract_dec_click(uint32_t, uint32_t);
int32_t HOST_CALL nav2_whole_inc_click(uint32_t, uint32_t);
int32_t HOST_CALL nav2_whole_dec_click(uint32_t, uint32_t);
int32_t HOST_CALL nav2_fract_inc_click(uint32_t, uint32_t);
int32_t HOST_CALL nav2_fract_dec_click(uint32_t, uint32_t);
int32_t HOST_CALL centre_button_click(uint32_t, uint32_t);
}

#endif
