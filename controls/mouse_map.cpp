/*
** The mouse table: a parent entry, 26 child rectangles, the end of the parent and
** the end of the table. Knob areas repeat while held; buttons and the switch act
** once per press. The boxes leave gaps between a knob's areas.
*/
#include "controls/mouse_map.h"

namespace {

// Two constexpr builders expand short rows into full MOUSERECT records, so the table is a
// compile-time constant, complete before any code runs. Each child row ties a rectangle to a
// function that sends a key event or changes panel_state; the flags below decide how often one
// press calls it.
enum : uint32_t {
  // Without the repeat bit, holding the power switch cannot flip power_on back and forth, since
  // its function toggles on each call.
  kButton = kMouseLeftSingle,
  // Both bits together give 0x20200000: the press and its repeats reach the same function, one key
  // event per call.
  kKnob = kMouseLeftSingle | kMouseLeftRepeat,
};

// Only the kind varies. With kMouseEndOfTable, which is 0, the cursor of -1 is the one field that
// is not zero or null.
constexpr MOUSERECT structural(uint32_t kind) {
  // Designated initialisers must keep the field order of MOUSERECT.
  return MOUSERECT{.rect_type = kind,
                   .relative_box = {0, 0, 0, 0},
                   .cursor = kCursorNone,
                   .help_id = 0,
                   .mouse_flags = 0,
                   .event_id = 0,
                   .mouse_function = nullptr,
                   .api_data = nullptr};
}

// The box takes a width and height, not a far corner: y 10 with height 25 ends at 35, and the area
// below starts at 40, leaving 5 units that belong to neither.
constexpr MOUSERECT child(int32_t x, int32_t y, int32_t w, int32_t h, int32_t cursor, uint32_t flags,
                          MOUSE_FUNCTION function) {
  // No identifier or data pointer is filled in, so what an area does rests on its function alone.
  return MOUSERECT{.rect_type = kMouseChild,
                   .relative_box = {x, y, w, h},
                   .cursor = cursor,
                   .help_id = 0,
                   .mouse_flags = flags,
                   .event_id = 0,
                   .mouse_function = function,
                   .api_data = nullptr};
}

}  // namespace

extern "C" {

// clang-format off
/* ORDER mouse_map */
constinit MOUSERECT mouse_map[kMouseMapEntries] = {
    structural(kMouseParent),
    child(17, 81, 23, 30, kCursorHand, kButton, com1_transfer_click),
    child(340, 327, 37, 25, kCursorHand, kButton, power_switch_click),
    child(18, 254, 22, 27, kCursorHand, kButton, nav1_transfer_click),
    child(49, 80, 20, 29, kCursorHand, kButton, com2_transfer_click),
    child(51, 254, 19, 28, kCursorHand, kButton, nav2_transfer_click),
    child(94, 291, 45, 23, kCursorHand, kButton, dme1_click),
    child(155, 292, 47, 24, kCursorHand, kButton, knt1_click),
    child(287, 291, 45, 24, kCursorHand, kButton, dme2_click),
    child(350, 290, 44, 25, kCursorHand, kButton, knt2_click),
    child(10, 10, 30, 25, kCursorUp, kKnob, com1_whole_inc_click),
    child(10, 40, 30, 25, kCursorDown, kKnob, com1_whole_dec_click),
    child(45, 10, 30, 25, kCursorUp, kKnob, com1_fract_inc_click),
    child(45, 40, 30, 25, kCursorDown, kKnob, com1_fract_dec_click),
    child(10, 120, 30, 30, kCursorUp, kKnob, com2_whole_inc_click),
    child(10, 152, 30, 23, kCursorDown, kKnob, com2_whole_dec_click),
    child(45, 120, 30, 30, kCursorUp, kKnob, com2_fract_inc_click),
    child(45, 152, 30, 23, kCursorDown, kKnob, com2_fract_dec_click),
    child(10, 180, 30, 30, kCursorUp, kKnob, nav1_whole_inc_click),
    child(10, 215, 30, 25, kCursorDown, kKnob, nav1_whole_dec_click),
    child(45, 180, 30, 25, kCursorUp, kKnob, nav1_fract_inc_click),
    child(45, 215, 30, 25, kCursorDown, kKnob, nav1_fract_dec_click),
    child(10, 290, 30, 30, kCursorUp, kKnob, nav2_whole_inc_click),
    child(10, 325, 30, 25, kCursorDown, kKnob, nav2_whole_dec_click),
    child(45, 290, 30, 30, kCursorUp, kKnob, nav2_fract_inc_click),
    child(45, 325, 30, 25, kCursorDown, kKnob, nav2_fract_dec_click),
    child(229, 290, 29, 23, kCursorHand, kButton, centre_button_click),
    structural(kMouseEndOfParent),
    structural(kMouseEndOfTable),
};
// clang-format on

} /* extern "C" */
