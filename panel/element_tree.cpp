/*
** The 24 element records, declared from the end of the chain so that each
** next-list exists before the record that names it. Read bottom-up for the
** drawing order. The records are writable: the host keeps its run-time state in
** them, and the pointer callbacks set and clear their hide bit.
*/
#include "panel/element_tree.h"

#include "displays/callbacks.h"

namespace {

// The colours hold blue in the high of their three bytes and red in the lowest: 0x00FDF809 splits
// into FD, F8 and 09, that is blue 253, green 248 and red 9. A colour typed in the usual red-first
// order would come out with red and blue swapped. The fixed 32-bit type gives kNoBitmap room for
// all its bits.
enum : uint32_t {
  kCyan = 0x00FDF809, /* red 9, green 248, blue 253 */
  kBlue = 0x00E80300, /* red 0, green 3, blue 232 */
  // Text records pass this as their bitmap, because head() fills resource_id for every kind of
  // element.
  kNoBitmap = 0xFFFFFFFF,
  kCharsetDefault = 1,
  kDrawCode = 0x4240,
  kIconSwitchCode = 3,
};

// A box's width is this edge minus its x, so x must stay below 420. An element at 110 gets a box
// 310 wide, which runs on across the right-hand column; one at 324 gets 96.
constexpr int32_t kTextRight = 420; /* every text box ends here, two pixels past the gauge */
// Boxes may overlap downwards too: gs_text starts at 181 and min_text at 202, so their boxes share
// five rows.
constexpr int32_t kTextHeight = 26;

/* ORDER elements: index into failure_lists. */
constexpr ELEMENT_HEADER head(uint32_t kind, uint32_t bitmap, int32_t x, int32_t y, int order,
                              ELEMENT_HEADER** next) {
  // `order` counts from 1 and the lists from 0: order 1 takes failure_lists[0], order 24 takes
  // failure_lists[23]. Only addresses of gauge_header and the lists are stored, so the record can
  // be a constant initializer although the header is defined in another source file.
  return ELEMENT_HEADER{
      .element_type = kind,
      .resource_id = bitmap,
      .position = {x, y},
      .previous_position = {0, 0},
      .ofs = {0, 0},
      .gauge_header = &gauge_header,
      .previous_element = nullptr,
      .next_element = next,
      .failure_systems = failure_lists[order - 1],
      .image_flags = kImageFlagsDefault,
      .aux_flags = 0,
      .reserved = 0,
  };
}

// Builds a text record around one source variable; the other two slots keep id 0. `x` and `y`
// serve twice, as the element's position and as the box's corner, so moving a text also changes
// its width: x = 95, y = 101 gives the box {95, 101, 325, 26}.
constexpr ELEMENT_STRING text(int order, int32_t x, int32_t y, uint32_t var, uint32_t colour, int32_t weight,
                              STRING_CALLBACK cb, ELEMENT_HEADER** next) {
  return ELEMENT_STRING{
      .header = head(kElementString, kNoBitmap, x, y, order, next),
      .source_var = {{.id = var}, {.id = 0}, {.id = 0}},
      .box = {x, y, kTextRight - x, kTextHeight},
      .fg_color = colour,
      .bg_color = 0,
      .hilite_color = 0,
      .font_name = "Arial",
      .font_weight = weight,
      .font_charset = kCharsetDefault,
      .draw_flags = 0,
      .draw_code = kDrawCode,
      .hilite_list = nullptr,
      .update_cb = cb,
      .string = nullptr,
  };
}

// An icon names no source variable: its id and scale stay zero, and the callback is what tells one
// icon's behaviour from another's. `images` must agree with the pictures that the bitmap and the
// callback provide for.
constexpr ELEMENT_ICON icon(int order, uint32_t bitmap, int32_t x, int32_t y, uint32_t images,
                            ICON_CALLBACK cb, ELEMENT_HEADER** next) {
  return ELEMENT_ICON{
      .header = head(kElementIcon, bitmap, x, y, order, next),
      .source_var = {.id = 0},
      .switch_type = kIconSwitchCode,
      .scale = 0.0,
      .offset = 0,
      .picture_count = images,
      .update_cb = cb,
  };
}

constexpr ELEMENT_SLIDER needle(int order, int32_t x, int32_t y, uint32_t var_x, SLIDER_CALLBACK x_cb,
                                SLIDER_CALLBACK y_cb, ELEMENT_HEADER** next) {
  return ELEMENT_SLIDER{
      .header = head(kElementSlider, 0x1400, x, y, order, next),
      .source_var_x = {.id = var_x},
      .scale_x = kNeedleScaleX,
      .source_var_y = {.id = 0},
      .scale_y = 0.0,
      .update_x_cb = x_cb,
      .update_y_cb = y_cb,
  };
}

}  // namespace

// Each element has a row to itself, so a write through one record's failure_systems does not show
// in another's. The row decays to the pointer that head() stores.
constinit FAILURE_RECORD failure_lists[kElementCount][1] = {};

// clang-format off
/* ORDER elements, from the end of the chain. */
constinit ELEMENT_ICON power_cover = icon(24, 0x1800, 94, 34, 2, power_cover_cb, nullptr);
// Each next-list holds one successor and a null that ends it. It points at the `header` member,
// which lets records of different types share one chain.
constinit ELEMENT_HEADER* next_power_cover[2] = {&power_cover.header, nullptr};
// The needles come after all the texts and lamps but before power_cover, so the cover is painted
// over them.
constinit ELEMENT_SLIDER cdi2_needle = needle(23, 335, 148, 50, cdi2_needle_x_cb, cdi2_needle_y_cb, next_power_cover);
constinit ELEMENT_HEADER* next_cdi2_needle[2] = {&cdi2_needle.header, nullptr};
constinit ELEMENT_SLIDER cdi1_needle = needle(22, 144, 148, 40, cdi1_needle_x_cb, cdi1_needle_y_cb, next_cdi2_needle);
constinit ELEMENT_HEADER* next_cdi1_needle[2] = {&cdi1_needle.header, nullptr};
constinit ELEMENT_ICON power_switch = icon(21, 0x2200, 339, 325, 2, power_switch_cb, next_cdi1_needle);
// To insert an element, give it a next-list, point its predecessor at that list, renumber the
// orders from there on and raise kElementCount, which sizes failure_lists.
constinit ELEMENT_HEADER* next_power_switch[2] = {&power_switch.header, nullptr};
constinit ELEMENT_ICON nav2_dme_units = icon(20, 0x2000, 368, 226, 2, nav2_dme_units_cb, next_power_switch);
constinit ELEMENT_HEADER* next_nav2_dme_units[2] = {&nav2_dme_units.header, nullptr};
constinit ELEMENT_ICON nav1_dme_units = icon(19, 0x2000, 178, 226, 2, nav1_dme_units_cb, next_nav2_dme_units);
constinit ELEMENT_HEADER* next_nav1_dme_units[2] = {&nav1_dme_units.header, nullptr};
constinit ELEMENT_ICON nav2_dme_label = icon(18, 0x1300, 290, 226, 2, nav2_dme_label_cb, next_nav1_dme_units);
constinit ELEMENT_HEADER* next_nav2_dme_label[2] = {&nav2_dme_label.header, nullptr};
constinit ELEMENT_ICON nav1_dme_label = icon(17, 0x1300, 98, 226, 2, nav1_dme_label_cb, next_nav2_dme_label);
constinit ELEMENT_HEADER* next_nav1_dme_label[2] = {&nav1_dme_label.header, nullptr};
constinit ELEMENT_STRING nav2_dme_text = text(16, 324, 220, 35, kCyan, 400, nav2_dme_text_cb, next_nav1_dme_label);
constinit ELEMENT_HEADER* next_nav2_dme_text[2] = {&nav2_dme_text.header, nullptr};
constinit ELEMENT_STRING min_text = text(15, 243, 202, 374, kCyan, 500, min_text_cb, next_nav2_dme_text);
constinit ELEMENT_HEADER* next_min_text[2] = {&min_text.header, nullptr};
constinit ELEMENT_STRING nav1_dme_text = text(14, 132, 220, 31, kCyan, 500, nav1_dme_text_cb, next_min_text);
constinit ELEMENT_HEADER* next_nav1_dme_text[2] = {&nav1_dme_text.header, nullptr};
constinit ELEMENT_STRING hdg_text = text(13, 228, 116, 81, kCyan, 500, hdg_text_cb, next_nav1_dme_text);
constinit ELEMENT_HEADER* next_hdg_text[2] = {&hdg_text.header, nullptr};
constinit ELEMENT_STRING gs_text = text(12, 243, 181, 832, kCyan, 500, gs_text_cb, next_hdg_text);
constinit ELEMENT_HEADER* next_gs_text[2] = {&gs_text.header, nullptr};
// The two select lamps have four pictures each, where every other icon has two.
constinit ELEMENT_ICON nav_select_lamp = icon(11, 0x1200, 209, 236, 4, nav_select_lamp_cb, next_gs_text);
constinit ELEMENT_HEADER* next_nav_select_lamp[2] = {&nav_select_lamp.header, nullptr};
constinit ELEMENT_ICON com_select_lamp = icon(10, 0x1100, 209, 44, 4, com_select_lamp_cb, next_nav_select_lamp);
constinit ELEMENT_HEADER* next_com_select_lamp[2] = {&com_select_lamp.header, nullptr};
constinit ELEMENT_STRING nav2_standby_text = text(9, 287, 247, 873, kBlue, 600, nav2_standby_text_cb, next_com_select_lamp);
constinit ELEMENT_HEADER* next_nav2_standby_text[2] = {&nav2_standby_text.header, nullptr};
constinit ELEMENT_STRING nav2_active_text = text(8, 300, 198, 27, kCyan, 600, nav2_active_text_cb, next_nav2_standby_text);
constinit ELEMENT_HEADER* next_nav2_active_text[2] = {&nav2_active_text.header, nullptr};
constinit ELEMENT_STRING com2_standby_text = text(7, 287, 101, 871, kBlue, 600, com2_standby_text_cb, next_nav2_active_text);
constinit ELEMENT_HEADER* next_com2_standby_text[2] = {&com2_standby_text.header, nullptr};
constinit ELEMENT_STRING com2_active_text = text(6, 300, 63, 870, kCyan, 600, com2_active_text_cb, next_com2_standby_text);
constinit ELEMENT_HEADER* next_com2_active_text[2] = {&com2_active_text.header, nullptr};
constinit ELEMENT_STRING nav1_standby_text = text(5, 95, 247, 872, kBlue, 600, nav1_standby_text_cb, next_com2_active_text);
constinit ELEMENT_HEADER* next_nav1_standby_text[2] = {&nav1_standby_text.header, nullptr};
constinit ELEMENT_STRING nav1_active_text = text(4, 108, 198, 24, kCyan, 600, nav1_active_text_cb, next_nav1_standby_text);
constinit ELEMENT_HEADER* next_nav1_active_text[2] = {&nav1_active_text.header, nullptr};
constinit ELEMENT_STRING com1_standby_text = text(3, 95, 101, 617, kBlue, 600, com1_standby_text_cb, next_nav1_active_text);
constinit ELEMENT_HEADER* next_com1_standby_text[2] = {&com1_standby_text.header, nullptr};
constinit ELEMENT_STRING com1_active_text = text(2, 110, 63, 23, kCyan, 600, com1_active_text_cb, next_com1_standby_text);
constinit ELEMENT_HEADER* next_com1_active_text[2] = {&com1_active_text.header, nullptr};
// Drawn first, so everything later paints over it. It has neither variable nor callback, hence no
// builder of its own.
constinit ELEMENT_STATIC_IMAGE background = {.header = head(kElementStaticImage, 0x2400, 0, 0, 1, next_com1_active_text)};
// module/gauge.cpp takes entry 0 as the root and hands it to the host's services. From here the
// chain runs through each record's next_element to power_cover, whose next_element is itself null
// rather than an empty list.
constinit ELEMENT_HEADER* element_root[1] = {&background.header};
// clang-format on
