/*
** The module's spine against a fake host: the exported records and their values,
** the gauge header, the entry point, and the seven routines forwarding the root.
*/
#include <gtest/gtest.h>

#include <functional>

#include "controls/mouse_map.h"
#include "module/gauge.h"
#include "panel/element_tree.h"
#include "tests/module/fake_host.h"

// Declared here by hand so that the test links against the second names themselves; if the module
// stopped defining them, the test program would not link.
extern "C" GAUGESLINKAGE _Linkage;
extern "C" IMPORT_TABLE _ImportTable;

namespace {

/* Read before any test installs a host: the import table as the loader maps it. */
PANELS* const panels_at_load = ImportTable.panels;

// One call on a gauge routine and the single service call it must cause. The value is 0 for
// routines that take no argument, because the fake host records 0 for their services.
struct Routine {
  const char* name;
  std::function<void()> call;
  const char* service;
  uint32_t value;
};

// The values probe for lost bits: 0x80000001 has only the top and bottom bits set, and 0x00012345
// cut to 16 bits would arrive as 0x2345. Note that draw maps to the service called plot.
const Routine kRoutines[] = {
    {"query", [] { gauge_query(); }, "element_list_query", 0},
    {"install 0", [] { gauge_install(0); }, "element_list_install", 0},
    {"install all bits", [] { gauge_install(0xFFFFFFFF); }, "element_list_install", 0xFFFFFFFF},
    {"install other", [] { gauge_install(0x80000001); }, "element_list_install", 0x80000001},
    {"initialize", [] { gauge_initialize(); }, "element_list_initialize", 0},
    {"update", [] { gauge_update(); }, "element_list_update", 0},
    {"generate 0", [] { gauge_generate(0); }, "element_list_generate", 0},
    {"generate all bits", [] { gauge_generate(0xFFFFFFFF); }, "element_list_generate", 0xFFFFFFFF},
    {"generate other", [] { gauge_generate(0x00012345); }, "element_list_generate", 0x00012345},
    {"draw", [] { gauge_draw(); }, "element_list_plot", 0},
    {"kill", [] { gauge_kill(); }, "element_list_kill", 0},
};

TEST(gauge_routines, each_forwards_the_background_record_and_its_value_to_the_service_of_its_role) {
  for (const Routine& r : kRoutines) {
    SCOPED_TRACE(r.name);
    fake::install_host();
    r.call();
    // ASSERT, because the next line reads the first call and an empty list has none.
    ASSERT_EQ(fake::host.calls.size(), 1u);
    EXPECT_EQ(fake::host.calls[0], (fake::Call{r.service, &background.header, r.value}));
    // Even gauge_draw leaves the state at zero: the first-draw initialisation comes through
    // gauge_service_cb, not through this routine.
    EXPECT_EQ(panel_state.power_on, 0);
    EXPECT_EQ(panel_state.initialized, 0);
  }
}

TEST(gauge_routines, called_twice_forward_twice) {
  for (const Routine& r : kRoutines) {
    SCOPED_TRACE(r.name);
    fake::install_host();
    r.call();
    r.call();
    fake::Call expected{r.service, &background.header, r.value};
    EXPECT_EQ(fake::host.calls, (std::vector<fake::Call>{expected, expected}));
  }
}

/* Nothing is cached: a service table or root put in place between two calls is the
   one the next call uses. */
TEST(gauge_routines, find_service_table_and_root_afresh_at_every_call) {
  for (const Routine& r : kRoutines) {
    SCOPED_TRACE(r.name);
    fake::install_host();
    r.call();
    // A copy with the seven element services replaced, so a routine that had kept the old table
    // would record its usual service name instead of "other".
    PANELS other = fake::host.table;
    other.element_list_query = [](ELEMENT_HEADER* e) { return fake::record("other", e, 0); };
    other.element_list_install = [](ELEMENT_HEADER* e, uint32_t v) { return fake::record("other", e, v); };
    other.element_list_initialize = other.element_list_query;
    other.element_list_update = other.element_list_query;
    other.element_list_generate = other.element_list_install;
    other.element_list_plot = other.element_list_query;
    other.element_list_kill = other.element_list_query;
    ImportTable.panels = &other;
    // install_host does not reset element_root, so the test has to put the root back itself;
    // otherwise later rows and tests would start from the power cover.
    ELEMENT_HEADER* saved_root = element_root[0];
    element_root[0] = &power_cover.header;
    r.call();
    element_root[0] = saved_root;
    // The table called other dies at the end of this pass, so the import table must stop pointing
    // to it. Both restores come before the ASSERT below, which leaves the test at once when it
    // fails.
    ImportTable.panels = &fake::host.table;
    ASSERT_EQ(fake::host.calls.size(), 2u);
    EXPECT_EQ(fake::host.calls[1], (fake::Call{"other", &power_cover.header, r.value}));
  }
}

TEST(module_hooks, init_and_deinit_call_nothing_and_change_nothing) {
  fake::install_host();
  // A mix of ones and a zero, so hooks that cleared all the fields or set them all would change at
  // least one.
  panel_state = {1, 0, 1, 1};
  module_init();
  module_deinit();
  EXPECT_TRUE(fake::host.calls.empty());
  EXPECT_EQ(panel_state.power_on, 1);
  EXPECT_EQ(panel_state.nav1_dme_mode, 0);
  EXPECT_EQ(panel_state.nav2_dme_mode, 1);
  EXPECT_EQ(panel_state.initialized, 1);
}

TEST(entry_point, answers_one_for_every_reason) {
  int dummy = 0;
  // 0 to 3 are the reasons Windows passes to an entry point; the others go beyond them. The answer
  // matters for 1, process attach, where zero makes the load fail.
  for (uint32_t reason : {0u, 1u, 2u, 3u, 4u, 5u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    SCOPED_TRACE(reason);
    EXPECT_EQ(DllEntryPoint(nullptr, reason, nullptr), 1);
    EXPECT_EQ(DllEntryPoint(&dummy, reason, &dummy), 1);
  }
}

TEST(linkage, holds_module_id_hooks_zero_words_version_and_one_gauge) {
  EXPECT_EQ(Linkage.module_id, 0x13u);
  EXPECT_EQ(Linkage.module_init, &module_init);
  EXPECT_EQ(Linkage.module_deinit, &module_deinit);
  EXPECT_EQ(Linkage.flags, 0u);
  EXPECT_EQ(Linkage.module_date, 0u);
  EXPECT_EQ(Linkage.module_version, 0x800u);
  // The table is a list ended by null, so the second slot is as much a part of the contract as the
  // first.
  ASSERT_EQ(Linkage.gauge_table[0], &gauge_header);
  EXPECT_EQ(Linkage.gauge_table[1], nullptr);
}

TEST(linkage, a_host_walking_the_gauge_table_finds_one_gauge_named_morvaltine) {
  std::vector<std::string> names;
  // Walks as a host would, with no count to go by: the null entry alone stops the loop.
  for (GAUGEHDR* const* g = Linkage.gauge_table; *g != nullptr; ++g) names.push_back((*g)->gauge_name);
  EXPECT_EQ(names, std::vector<std::string>{"Morvaltine"});
}

TEST(linkage, second_export_names_are_the_same_records) {
  // Compares addresses, not contents. A second record with equal values would not do, because a
  // service table pointer stored through one name must be visible through the other.
  EXPECT_EQ(&_Linkage, &Linkage);
  EXPECT_EQ(&_ImportTable, &ImportTable);
}

TEST(import_table, is_panels_entry_then_end_entry_with_null_pointers_at_load) {
  EXPECT_EQ(ImportTable.panels_id, 0x0Fu);
  // Uses the pointer saved at start-up, since install_host overwrites the live one in other tests.
  // It does not touch the remaining three fields, so those are read live.
  EXPECT_EQ(panels_at_load, nullptr);
  EXPECT_EQ(ImportTable.end_id, 0u);
  EXPECT_EQ(ImportTable.end, nullptr);
}

TEST(gauge_header, holds_version_name_root_routines_size_mouse_table_and_callback) {
  EXPECT_EQ(gauge_header.gauge_header_version, 800u);
  EXPECT_STREQ(gauge_header.gauge_name, "Morvaltine");
  ASSERT_EQ(gauge_header.elements_list, element_root);
  EXPECT_EQ(gauge_header.elements_list[0], &background.header);
  EXPECT_EQ(gauge_header.query_routine, &gauge_query);
  EXPECT_EQ(gauge_header.install_routine, &gauge_install);
  EXPECT_EQ(gauge_header.initialize_routine, &gauge_initialize);
  EXPECT_EQ(gauge_header.update_routine, &gauge_update);
  EXPECT_EQ(gauge_header.generate_routine, &gauge_generate);
  EXPECT_EQ(gauge_header.draw_routine, &gauge_draw);
  EXPECT_EQ(gauge_header.kill_routine, &gauge_kill);
  EXPECT_EQ(gauge_header.size_x_mm, 100u);
  // The header must point at the shared mouse_map itself; a copy of the table would fail.
  EXPECT_EQ(gauge_header.mouse_rect, mouse_map);
  EXPECT_EQ(gauge_header.gauge_callback, &gauge_service_cb);
}

// Reads the live header, not a saved copy. This holds because the fake services only record their
// calls and write nothing into the gauge. Of the two sizes, only the width is given, as 100; the
// height stays 0.
TEST(gauge_header, fields_of_the_host_are_zero_at_load) {
  EXPECT_EQ(gauge_header.reserved1, nullptr);
  EXPECT_EQ(gauge_header.size_y_mm, 0u);
  EXPECT_EQ(gauge_header.x_adjust, 0.0f);
  EXPECT_EQ(gauge_header.y_adjust, 0.0f);
  EXPECT_EQ(gauge_header.reserved2, nullptr);
  EXPECT_EQ(gauge_header.reserved3, nullptr);
  EXPECT_EQ(gauge_header.position.x, 0);
  EXPECT_EQ(gauge_header.position.y, 0);
  EXPECT_EQ(gauge_header.reserved4, nullptr);
  EXPECT_EQ(gauge_header.user_data, 0u);
  EXPECT_EQ(gauge_header.parameters, nullptr);
  EXPECT_EQ(gauge_header.usage, nullptr);
  EXPECT_EQ(gauge_header.host_context, nullptr);
  EXPECT_EQ(gauge_header.flags, 0u);
}

}  // namespace
