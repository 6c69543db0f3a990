/*
** The module's import table, which the host fills with its service table before it
** calls the gauge. Declared here so that every part of the module reaches the
** host's services without the module's spine; module/gauge.cpp defines it.
*/
#ifndef MORVALTINE_HOST_IMPORT_TABLE_H
#define MORVALTINE_HOST_IMPORT_TABLE_H

#include "host/gauge_interface.h"

/* The Windows build exports through its .def file; elsewhere by visibility. */
#if defined(_WIN32)
#define MODULE_EXPORT
#else
#define MODULE_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
MODULE_EXPORT extern IMPORT_TABLE ImportTable;
}

/* The host's service table, as the host left it in the import table: read afresh
   at every call, never cached. */
inline PANELS* host_services() { return ImportTable.panels; }

#endif
