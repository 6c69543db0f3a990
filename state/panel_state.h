/*
** The gauge's own state: three switches and the first-draw flag, and the ten host
** variables that the gauge refreshes itself before every update. Below both the
** displays, which read it, and the controls, which write it; defined with the
** service callback in displays/.
*/
#ifndef MORVALTINE_STATE_PANEL_STATE_H
#define MORVALTINE_STATE_PANEL_STATE_H

#include "host/gauge_interface.h"

/* One set per loaded module, all 0 at load; only 0 and 1 are ever stored. */
struct PanelState {
  int32_t power_on;      /* 0 display off, 1 on */
  int32_t nav1_dme_mode; /* 0 distance (DME, NM), 1 speed (SPD, KT) */
  int32_t nav2_dme_mode;
  int32_t initialized; /* the first-draw initialisation has run */
};

/* ORDER radio_vars: the order of the table is the order of refreshing. */
enum RadioVar {
  kCom1Select,      /* 874 */
  kCom2Select,      /* 875 */
  kComBothSelect,   /* 876 */
  kNav1Signal,      /* 49 */
  kNav2Signal,      /* 58 */
  kNav1DmeSpeed,    /* 32 */
  kNav1DmeDistance, /* 31 */
  kNav2DmeSpeed,    /* 36 */
  kNav2DmeDistance, /* 35 */
  kPowerSource,     /* 773 */
  kRadioVarCount
};

struct RadioVars {
  MODULE_VAR var[kRadioVarCount];
};

extern "C" {
extern PanelState panel_state;
extern RadioVars radio_vars;
}

/* Read as the host left them at the last pre-update. */
inline double radio_var(RadioVar which) { return radio_vars.var[which].var_value.d; }

#endif
