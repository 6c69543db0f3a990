/*
** A fake panel host for the module's unit tests: a PANELS table whose services
** record every call, and a lookup_var that serves values by variable identifier.
*/
#ifndef MORVALTINE_TESTS_MODULE_FAKE_HOST_H
#define MORVALTINE_TESTS_MODULE_FAKE_HOST_H

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "displays/callbacks.h"
#include "host/gauge_interface.h"
#include "module/gauge.h"
#include "state/panel_state.h"

namespace fake {

struct Call {
  std::string service;
  ELEMENT_HEADER* element = nullptr; /* null for lookup_var and trigger_key_event */
  uint32_t value = 0;                /* second argument, or the variable identifier */
  bool operator==(const Call&) const = default;
};

struct Host {
  std::vector<Call> calls;
  std::map<uint32_t, double> values; /* an identifier not listed reads 0.0 */
  PANELS table{};
};

inline Host host;

inline uint32_t HOST_CALL record(const char* service, ELEMENT_HEADER* element, uint32_t value) {
  host.calls.push_back({service, element, value});
  return 0x5A5A; /* anything: the module must ignore it */
}

inline uint32_t HOST_CALL query(ELEMENT_HEADER* e) { return record("element_list_query", e, 0); }
inline uint32_t HOST_CALL install(ELEMENT_HEADER* e, uint32_t v) {
  return record("element_list_install", e, v);
}
inline uint32_t HOST_CALL initialize(ELEMENT_HEADER* e) { return record("element_list_initialize", e, 0); }
inline uint32_t HOST_CALL update(ELEMENT_HEADER* e) { return record("element_list_update", e, 0); }
inline uint32_t HOST_CALL generate(ELEMENT_HEADER* e, uint32_t v) {
  return record("element_list_generate", e, v);
}
inline uint32_t HOST_CALL plot(ELEMENT_HEADER* e) { return record("element_list_plot", e, 0); }
inline uint32_t HOST_CALL kill(ELEMENT_HEADER* e) { return record("element_list_kill", e, 0); }
inline uint32_t HOST_CALL key_event(uint32_t id, uint32_t v) {
  host.calls.push_back({"trigger_key_event", nullptr, id});
  (void)v;
  return 0;
}
inline void HOST_CALL lookup_var(MODULE_VAR* var) {
  host.calls.push_back({"lookup_var", nullptr, var->id});
  auto found = host.values.find(var->id);
  var->var_value.d = found == host.values.end() ? 0.0 : found->second;
}

/* Installs a fresh fake host into the import table: no calls, no values, the
   gauge's own state as at load. The unused slots hold null so that a call through
   one of them fails loudly. */
inline void install_host() {
  host.calls.clear();
  host.values.clear();
  host.table = PANELS{};
  host.table.element_list_query = query;
  host.table.element_list_install = install;
  host.table.element_list_initialize = initialize;
  host.table.element_list_update = update;
  host.table.element_list_generate = generate;
  host.table.element_list_plot = plot;
  host.table.element_list_kill = kill;
  host.table.trigger_key_event = key_event;
  host.table.lookup_var = lookup_var;
  ImportTable.panels = &host.table;
  panel_state = PanelState{};
  for (MODULE_VAR& v : radio_vars.var) {
    uint32_t id = v.id;
    v = MODULE_VAR{};
    v.id = id;
  }
}

/* Sets a RadioVars record directly, as the last pre-update would have left it. */
inline void set_radio_var(RadioVar which, double value) { radio_vars.var[which].var_value.d = value; }

inline uint64_t bits(double d) {
  uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  return b;
}
inline double from_bits(uint64_t b) {
  double d;
  std::memcpy(&d, &b, sizeof d);
  return d;
}

}  // namespace fake

#endif
