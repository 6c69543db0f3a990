/*
** The module's spine: the exported linkage record, the gauge header's routines and
** the entry point. The import table is declared in host/, the gauge header with the
** element tree that names it.
*/
#ifndef MORVALTINE_MODULE_GAUGE_H
#define MORVALTINE_MODULE_GAUGE_H

#include "host/gauge_interface.h"
#include "host/import_table.h"

extern "C" {
MODULE_EXPORT extern GAUGESLINKAGE Linkage;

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

#endif
