/* A gauge module whose only gauge is not "Morvaltine". */
#include "host/gauge_interface.h"

extern "C" {
GAUGEHDR other_header = {.gauge_header_version = 800, .gauge_name = "Other"};
__attribute__((visibility("default")))
GAUGESLINKAGE Linkage = {.module_id = 0x13, .module_version = 0x800, .gauge_table = {&other_header, nullptr}};
__attribute__((visibility("default"))) IMPORT_TABLE ImportTable = {.panels_id = 0x0F};
}
