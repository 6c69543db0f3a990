/*
** The module's spine: the exported linkage record and import table, the gauge
** header of "Morvaltine" and its routines.
*/
#ifndef MORVALTINE_MODULE_GAUGE_H
#define MORVALTINE_MODULE_GAUGE_H

#include "host/gauge_interface.h"

#if defined(_WIN32)
#define MODULE_EXPORT
#else
#define MODULE_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
MODULE_EXPORT extern GAUGESLINKAGE Linkage;
MODULE_EXPORT extern IMPORT_TABLE ImportTable;
extern GAUGEHDR gauge_header;

int HOST_CALL DllEntryPoint(void* instance, uint32_t reason, void* reserved);
void HOST_CALL module_init(void);
void HOST_CALL module_deinit(void);
void HOST_CALL gauge_query(void);
void HOST_CALL gauge_install(uint32_t value);
void HOST_CALL gauge_initialize(void);
void HOST_CALL gauge_update(void);
void HOST_CALL gauge_generate(uint32_t value);
void HOST_CALL gauge_draw(void);
void HOST_CALL gauge_kill(void);
}

/* The host's service table, as the host left it in the import table. */
inline PANELS* host_services() { return ImportTable.panels; }

#endif
