/*
** The host's published numbers and record layouts, written out as literals: a
** constant or a field that moved in host/ would move in the module and the bench
** alike, and only a table that does not use them notices. This build's layout
** (64-bit pointers); tests/e2e/pe_checks.sh reads the 32-bit one from the .gau.
*/
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "host/gauge_interface.h"
#include "host/platform.h"
#include "host/x87.h"

namespace {

// Both numbers are held in 64 bits, so a flag such as 0x80000000 stays positive and kCursorNone
// stays -1; in a signed 32-bit field the flag would turn negative.
struct Value {
  const char* name;
  int64_t value;
  int64_t published;
};

// The middle column reads the constant from the headers and the last one is a literal. Keep it
// that way: a row whose last column used the constant would compare it with itself and pass
// whatever its value. Mind the base as well: kModuleVersion is 0x800, which is 2048, while
// kGaugeHeaderVersion is decimal 800.
const Value kValues[] = {
    {"kHideBit", kHideBit, 0x40000000},
    {"kImageFlagsDefault", kImageFlagsDefault, 0x83},
    {"kMouseLeftSingle", kMouseLeftSingle, 0x20000000},
    {"kMouseLeftRepeat", kMouseLeftRepeat, 0x00200000},
    {"kMouseRightSingle", kMouseRightSingle, 0x80000000},
    {"kMouseRightRepeat", kMouseRightRepeat, 0x00800000},
    {"kCursorNone", kCursorNone, -1},
    {"kCursorUp", kCursorUp, 1},
    {"kCursorDown", kCursorDown, 2},
    {"kCursorHand", kCursorHand, 5},
    {"kElementStaticImage", kElementStaticImage, 0},
    {"kElementString", kElementString, 2},
    {"kElementSlider", kElementSlider, 3},
    {"kElementIcon", kElementIcon, 4},
    {"kMouseEndOfTable", kMouseEndOfTable, 0},
    {"kMouseParent", kMouseParent, 1},
    {"kMouseChild", kMouseChild, 2},
    {"kMouseEndOfParent", kMouseEndOfParent, 3},
    {"kImportPanels", kImportPanels, 0x0F},
    {"kModuleId", kModuleId, 0x13},
    {"kModuleVersion", kModuleVersion, 0x800},
    {"kGaugeHeaderVersion", kGaugeHeaderVersion, 800},
    {"kNotifyPreQuery", kNotifyPreQuery, 0},
    {"kNotifyPostInitialize", kNotifyPostInitialize, 5},
    {"kNotifyPreUpdate", kNotifyPreUpdate, 6},
    {"kNotifyPreGenerate", kNotifyPreGenerate, 8},
    {"kNotifyPreDraw", kNotifyPreDraw, 10},
    {"kNotifyPostKill", kNotifyPostKill, 13},
    {"kSndAsync", kSndAsync, 0x0001},
    {"kSndFilename", kSndFilename, 0x00020000},
};

TEST(host_interface, published_values) {
  // EXPECT_EQ lets the loop go on after a mismatch, so one run names every constant that differs.
  for (const Value& v : kValues) EXPECT_EQ(v.value, v.published) << v.name;
}

// One row of the layout table: what the compiler gives, next to the literal it must equal. The
// rows made by SIZE put a whole record's size in offset, so the same loop checks both kinds.
struct Field {
  const char* name;
  size_t offset;
  size_t expected;
};

// A macro because offsetof needs the type and the member as written, which a function could not
// take. The # operator turns the same words into the name, giving "MOUSERECT.rect_type", and a
// nested member such as relative_box.x works as well.
#define FIELD(record, field, expected) \
  { #record "." #field, offsetof(record, field), expected }
// The size catches what offsets miss: a member added at the end or a change in padding. In
// MOUSERECT the last listed field starts at 48 and takes 8 bytes, which gives 56. It also matters
// wherever records lie side by side, since the size is the step from one to the next.
#define SIZE(record, expected) \
  { "sizeof " #record, sizeof(record), expected }

/* 8-byte pointers and doubles aligned to 8; the fields in the host's order. */
const Field kFields[] = {
    FIELD(MOUSERECT, rect_type, 0),
    FIELD(MOUSERECT, relative_box.x, 4),
    FIELD(MOUSERECT, relative_box.y, 8),
    FIELD(MOUSERECT, relative_box.w, 12),
    FIELD(MOUSERECT, relative_box.h, 16),
    FIELD(MOUSERECT, cursor, 20),
    FIELD(MOUSERECT, help_id, 24),
    FIELD(MOUSERECT, mouse_flags, 28),
    FIELD(MOUSERECT, event_id, 32),
    FIELD(MOUSERECT, mouse_function, 40),
    FIELD(MOUSERECT, api_data, 48),
    SIZE(MOUSERECT, 56),
    FIELD(ELEMENT_HEADER, element_type, 0),
    FIELD(ELEMENT_HEADER, resource_id, 4),
    FIELD(ELEMENT_HEADER, position, 8),
    FIELD(ELEMENT_HEADER, previous_position, 16),
    FIELD(ELEMENT_HEADER, ofs, 24),
    FIELD(ELEMENT_HEADER, gauge_header, 32),
    FIELD(ELEMENT_HEADER, previous_element, 40),
    FIELD(ELEMENT_HEADER, next_element, 48),
    FIELD(ELEMENT_HEADER, failure_systems, 56),
    FIELD(ELEMENT_HEADER, image_flags, 64),
    FIELD(ELEMENT_HEADER, aux_flags, 68),
    FIELD(ELEMENT_HEADER, reserved, 72),
    SIZE(ELEMENT_HEADER, 80),
    FIELD(MODULE_VAR, id, 0),
    FIELD(MODULE_VAR, var_ptr, 8),
    FIELD(MODULE_VAR, var_type, 16),
    FIELD(MODULE_VAR, var_value, 24),
    FIELD(MODULE_VAR, var_old, 32),
    SIZE(MODULE_VAR, 40),
    FIELD(ELEMENT_STRING, source_var, 80),
    FIELD(ELEMENT_STRING, box, 200),
    FIELD(ELEMENT_STRING, fg_color, 216),
    FIELD(ELEMENT_STRING, bg_color, 220),
    FIELD(ELEMENT_STRING, hilite_color, 224),
    FIELD(ELEMENT_STRING, font_name, 232),
    FIELD(ELEMENT_STRING, font_weight, 240),
    FIELD(ELEMENT_STRING, font_charset, 244),
    FIELD(ELEMENT_STRING, draw_flags, 248),
    FIELD(ELEMENT_STRING, draw_code, 252),
    FIELD(ELEMENT_STRING, hilite_list, 256),
    FIELD(ELEMENT_STRING, update_cb, 264),
    FIELD(ELEMENT_STRING, string, 272),
    FIELD(ELEMENT_ICON, source_var, 80),
    FIELD(ELEMENT_ICON, switch_type, 120),
    FIELD(ELEMENT_ICON, scale, 128),
    FIELD(ELEMENT_ICON, offset, 136),
    FIELD(ELEMENT_ICON, picture_count, 140),
    FIELD(ELEMENT_ICON, update_cb, 144),
    FIELD(ELEMENT_SLIDER, source_var_x, 80),
    FIELD(ELEMENT_SLIDER, scale_x, 120),
    FIELD(ELEMENT_SLIDER, source_var_y, 128),
    FIELD(ELEMENT_SLIDER, scale_y, 168),
    FIELD(ELEMENT_SLIDER, update_x_cb, 176),
    FIELD(ELEMENT_SLIDER, update_y_cb, 184),
    FIELD(GAUGEHDR, gauge_header_version, 0),
    FIELD(GAUGEHDR, gauge_name, 8),
    FIELD(GAUGEHDR, elements_list, 16),
    FIELD(GAUGEHDR, query_routine, 24),
    FIELD(GAUGEHDR, kill_routine, 72),
    FIELD(GAUGEHDR, size_x_mm, 88),
    FIELD(GAUGEHDR, mouse_rect, 136),
    FIELD(GAUGEHDR, gauge_callback, 144),
    FIELD(GAUGEHDR, flags, 184),
    FIELD(GAUGESLINKAGE, module_id, 0),
    FIELD(GAUGESLINKAGE, module_init, 8),
    FIELD(GAUGESLINKAGE, module_deinit, 16),
    FIELD(GAUGESLINKAGE, module_version, 32),
    FIELD(GAUGESLINKAGE, gauge_table, 40),
    FIELD(IMPORT_TABLE, panels_id, 0),
    FIELD(IMPORT_TABLE, panels, 8),
    FIELD(IMPORT_TABLE, end_id, 16),
    FIELD(IMPORT_TABLE, end, 24),
    /* the host's 32-bit offsets 0x60 ... 0xA0, doubled with 8-byte slots */
    FIELD(PANELS, element_list_query, 0xC0),
    FIELD(PANELS, element_list_plot, 0xE8),
    FIELD(PANELS, element_list_kill, 0xF8),
    FIELD(PANELS, trigger_key_event, 0x120),
    FIELD(PANELS, lookup_var, 0x140),
};

// Since each offset depends on the fields before it, a field inserted or widened early in a record
// usually fails several rows at once; the first failing row of that record is the place to look.
// Padding can hide a small change: event_id at 32 is followed by mouse_function at 40 because a
// pointer must start on a multiple of 8.
TEST(host_interface, record_fields_in_the_host_order) {
  // Stops a build with 4-byte pointers at compile time, with the reason given, instead of letting
  // it fail on row after row of offsets that were written for 8-byte slots.
  static_assert(sizeof(void*) == 8, "the table is this 64-bit build's layout");
  for (const Field& f : kFields) EXPECT_EQ(f.offset, f.expected) << f.name;
}

}  // namespace

/* The word the module's platform calls run under: 53 bits (bits 8-9: 10), to
   nearest (bits 10-11: 00), every other bit of the host's word kept. */
TEST(host_interface, the_module_forces_53_bits_to_nearest_and_keeps_the_rest) {
  // A control word as the host might leave it, and the word x87_double_word must make from it.
  struct Case {
    uint16_t host;
    uint16_t forced;
  };
  // The first three words differ in their precision or rounding bits and must all become 0x027F;
  // 0x067F already has 53 bits, so only its rounding changes. In 0x1C72 the second hex digit, C,
  // holds both fields and becomes 2, while the 1 before it and the 72 after it stay, giving
  // 0x1272. From 0x0000 comes 0x0200: the precision is set and no other bit is added.
  for (Case c : {Case{0x037F, 0x027F}, Case{0x007F, 0x027F}, Case{0x0F7F, 0x027F}, Case{0x067F, 0x027F},
                 Case{0x1C72, 0x1272}, Case{0x0000, 0x0200}})
    EXPECT_EQ(x87_double_word(c.host), c.forced) << std::hex << c.host;
}
