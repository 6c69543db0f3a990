/*
** gauge_service_cb: the host's notifications. Before every update the gauge
** refreshes its own variables and switches the display off while variable 773
** reads 0; before the first drawing it switches the display on.
*/
#include "host/import_table.h"
#include "state/panel_state.h"

extern "C" {

constinit PanelState panel_state = {};

// clang-format off
/* ORDER radio_vars */
constinit RadioVars radio_vars = {{
    {.id = 874}, {.id = 875}, {.id = 876}, {.id = 49}, {.id = 58},
    {.id = 32},  {.id = 31},  {.id = 36},  {.id = 35}, {.id = 773},
}};
// clang-format on

void HOST_CALL gauge_service_cb(uint32_t gauge, uint32_t service_id, uint32_t extra) {
  (void)gauge;
  (void)extra;
  switch (service_id) {
    case kNotifyPreUpdate: {
      PANELS* services = host_services();
      for (MODULE_VAR& v : radio_vars.var) services->lookup_var(&v);
      double power = radio_var(kPowerSource);
      if (!(power < 0.0 || power > 0.0)) panel_state.power_on = 0; /* 0, -0 and NaN */
      break;
    }
    case kNotifyPreDraw:
      if (panel_state.initialized != 0) return;
      panel_state.initialized = 1;
      panel_state.nav1_dme_mode = 0;
      panel_state.nav2_dme_mode = 0;
      panel_state.power_on = 1;
      break;
    default: break;
  }
}

} /* extern "C" */
