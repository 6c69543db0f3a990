/*
** The mouse functions. 21 send one key event each; four set a DME line's mode;
** the switch toggles the display and clicks. All ignore their arguments, test
** nothing (not even the power) and return 0.
*/
#include "controls/mouse_map.h"
#include "host/import_table.h"
#include "host/platform.h"
#include "state/panel_state.h"

namespace {

/* ORDER key_events: one row per key-event function below. */
enum KeyEvent : uint32_t {
  kCom1Transfer = 0x10344,
  kNav1Transfer = 0x10390,
  kCom2Transfer = 0x1038C,
  kNav2Transfer = 0x10394,
  kCom1WholeInc = 0x10065,
  kCom1WholeDec = 0x10064,
  kCom1FractInc = 0x10067,
  kCom1FractDec = 0x10066,
  kCom2WholeInc = 0x10385,
  kCom2WholeDec = 0x10384,
  kCom2FractInc = 0x10388, /* two above its down event, not 0x10387 */
  kCom2FractDec = 0x10386,
  kNav1WholeInc = 0x10069,
  kNav1WholeDec = 0x10068,
  kNav1FractInc = 0x1006B,
  kNav1FractDec = 0x1006A,
  kNav2WholeInc = 0x1006D,
  kNav2WholeDec = 0x1006C,
  kNav2FractInc = 0x1006F,
  kNav2FractDec = 0x1006E,
  kCentreButton = 0x1001C,
};

int32_t send(KeyEvent event) {
  host_services()->trigger_key_event(event, 0);
  return 0;
}

}  // namespace

extern "C" {

// clang-format off
/* ORDER key_events */
int32_t HOST_CALL com1_transfer_click(uint32_t, uint32_t) { return send(kCom1Transfer); }
int32_t HOST_CALL nav1_transfer_click(uint32_t, uint32_t) { return send(kNav1Transfer); }
int32_t HOST_CALL com2_transfer_click(uint32_t, uint32_t) { return send(kCom2Transfer); }
int32_t HOST_CALL nav2_transfer_click(uint32_t, uint32_t) { return send(kNav2Transfer); }
int32_t HOST_CALL com1_whole_inc_click(uint32_t, uint32_t) { return send(kCom1WholeInc); }
int32_t HOST_CALL com1_whole_dec_click(uint32_t, uint32_t) { return send(kCom1WholeDec); }
int32_t HOST_CALL com1_fract_inc_click(uint32_t, uint32_t) { return send(kCom1FractInc); }
int32_t HOST_CALL com1_fract_dec_click(uint32_t, uint32_t) { return send(kCom1FractDec); }
int32_t HOST_CALL com2_whole_inc_click(uint32_t, uint32_t) { return send(kCom2WholeInc); }
int32_t HOST_CALL com2_whole_dec_click(uint32_t, uint32_t) { return send(kCom2WholeDec); }
int32_t HOST_CALL com2_fract_inc_click(uint32_t, uint32_t) { return send(kCom2FractInc); }
int32_t HOST_CALL com2_fract_dec_click(uint32_t, uint32_t) { return send(kCom2FractDec); }
int32_t HOST_CALL nav1_whole_inc_click(uint32_t, uint32_t) { return send(kNav1WholeInc); }
int32_t HOST_CALL nav1_whole_dec_click(uint32_t, uint32_t) { return send(kNav1WholeDec); }
int32_t HOST_CALL nav1_fract_inc_click(uint32_t, uint32_t) { return send(kNav1FractInc); }
int32_t HOST_CALL nav1_fract_dec_click(uint32_t, uint32_t) { return send(kNav1FractDec); }
int32_t HOST_CALL nav2_whole_inc_click(uint32_t, uint32_t) { return send(kNav2WholeInc); }
int32_t HOST_CALL nav2_whole_dec_click(uint32_t, uint32_t) { return send(kNav2WholeDec); }
int32_t HOST_CALL nav2_fract_inc_click(uint32_t, uint32_t) { return send(kNav2FractInc); }
int32_t HOST_CALL nav2_fract_dec_click(uint32_t, uint32_t) { return send(kNav2FractDec); }
int32_t HOST_CALL centre_button_click(uint32_t, uint32_t) { return send(kCentreButton); }

/* Set, not toggled: pressing DME1 twice leaves distance shown. */
int32_t HOST_CALL dme1_click(uint32_t, uint32_t) { panel_state.nav1_dme_mode = 0; return 0; }
int32_t HOST_CALL knt1_click(uint32_t, uint32_t) { panel_state.nav1_dme_mode = 1; return 0; }
int32_t HOST_CALL dme2_click(uint32_t, uint32_t) { panel_state.nav2_dme_mode = 0; return 0; }
int32_t HOST_CALL knt2_click(uint32_t, uint32_t) { panel_state.nav2_dme_mode = 1; return 0; }
// clang-format on

/* Clicks on every press, whichever way the switch goes. */
int32_t HOST_CALL power_switch_click(uint32_t, uint32_t) {
  panel_state.power_on = panel_state.power_on == 0 ? 1 : 0;
  platform_play_sound("sound\\click2.wav", kSndFilename | kSndAsync);
  return 0;
}

} /* extern "C" */
