/*
** Entry point, linkage record, import table and the gauge header of "Morvaltine".
** The seven routines only hand the root element to the host's service of the same
** role; each finds header, root and service table afresh, caching nothing.
*/
#include "module/gauge.h"

#include "controls/mouse_map.h"
#include "displays/callbacks.h"
#include "panel/element_tree.h"
#include "state/panel_state.h"

extern "C" {

int HOST_CALL DllEntryPoint(void* instance, uint32_t reason, void* reserved) {
  (void)instance;
  (void)reason;
  (void)reserved;
  return 1; /* every reason: loading never fails, and there is nothing to release */
}

void HOST_CALL module_init(void) {}
void HOST_CALL module_deinit(void) {}

constinit GAUGEHDR gauge_header = {
    .gauge_header_version = kGaugeHeaderVersion,
    .gauge_name = "Morvaltine",
    .elements_list = element_root,
    .query_routine = gauge_query,
    .install_routine = gauge_install,
    .initialize_routine = gauge_initialize,
    .update_routine = gauge_update,
    .generate_routine = gauge_generate,
    .draw_routine = gauge_draw,
    .kill_routine = gauge_kill,
    .size_x_mm = 100,
    .mouse_rect = mouse_map,
    .gauge_callback = gauge_service_cb,
};

constinit GAUGESLINKAGE Linkage = {
    .module_id = kModuleId,
    .module_init = module_init,
    .module_deinit = module_deinit,
    .flags = 0,
    .module_date = 0,
    .module_version = kModuleVersion,
    .gauge_table = {&gauge_header, nullptr},
};

constinit IMPORT_TABLE ImportTable = {
    .panels_id = kImportPanels,
    .panels = nullptr, /* the host's service table, written by the host */
    .end_id = 0,
    .end = nullptr,
};

#if !defined(_WIN32)
/* The second names of the two exports; the Windows build gets them from its .def. */
MODULE_EXPORT extern GAUGESLINKAGE _Linkage __attribute__((alias("Linkage")));
MODULE_EXPORT extern IMPORT_TABLE _ImportTable __attribute__((alias("ImportTable")));
#endif

} /* extern "C" */

static ELEMENT_HEADER* root_element() { return Linkage.gauge_table[0]->elements_list[0]; }

extern "C" {

void HOST_CALL gauge_query(void) { host_services()->element_list_query(root_element()); }
void HOST_CALL gauge_install(uint32_t value) { host_services()->element_list_install(root_element(), value); }
void HOST_CALL gauge_initialize(void) { host_services()->element_list_initialize(root_element()); }
void HOST_CALL gauge_update(void) { host_services()->element_list_update(root_element()); }
void HOST_CALL gauge_generate(uint32_t value) {
  host_services()->element_list_generate(root_element(), value);
}
void HOST_CALL gauge_draw(void) { host_services()->element_list_plot(root_element()); }
void HOST_CALL gauge_kill(void) { host_services()->element_list_kill(root_element()); }

} /* extern "C" */
