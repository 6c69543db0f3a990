/*
** The 24 element records as the host reads them at load: kinds, positions,
** bitmaps, text settings, icon and slider settings, failure lists and the chain.
*/
#include "panel/element_tree.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "displays/callbacks.h"
#include "module/gauge.h"

namespace {

// Strings, sliders, icons and the background are different types, so the table refers to each
// through its header. That pointer is also the element's identity when the chain is walked.
struct Element {
  const char* name;
  ELEMENT_HEADER* header;
};

// The resource number of an element that has no bitmap.
constexpr uint32_t kNone = 0xFFFFFFFF;

/* Drawing order, the names the bench gives the elements (its own list is
   ORDER-tagged against the chain). Their bitmaps and positions are what the golden
   pictures check, drawn. */
const Element kElements[kElementCount] = {
    {"background", &background.header},
    {"com1_active_text", &com1_active_text.header},
    {"com1_standby_text", &com1_standby_text.header},
    {"nav1_active_text", &nav1_active_text.header},
    {"nav1_standby_text", &nav1_standby_text.header},
    {"com2_active_text", &com2_active_text.header},
    {"com2_standby_text", &com2_standby_text.header},
    {"nav2_active_text", &nav2_active_text.header},
    {"nav2_standby_text", &nav2_standby_text.header},
    {"com_select_lamp", &com_select_lamp.header},
    {"nav_select_lamp", &nav_select_lamp.header},
    {"gs_text", &gs_text.header},
    {"hdg_text", &hdg_text.header},
    {"nav1_dme_text", &nav1_dme_text.header},
    {"min_text", &min_text.header},
    {"nav2_dme_text", &nav2_dme_text.header},
    {"nav1_dme_label", &nav1_dme_label.header},
    {"nav2_dme_label", &nav2_dme_label.header},
    {"nav1_dme_units", &nav1_dme_units.header},
    {"nav2_dme_units", &nav2_dme_units.header},
    {"power_switch", &power_switch.header},
    {"cdi1_needle", &cdi1_needle.header},
    {"cdi2_needle", &cdi2_needle.header},
    {"power_cover", &power_cover.header},
};

bool ends_with(std::string_view s, std::string_view tail) {
  // The length is checked first because the subtraction is unsigned: for a name shorter than the
  // tail it would wrap to a huge position, and substr would throw.
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

/* What a name says of its kind: texts are strings, needles sliders, the background
   the one static image, the rest icons. */
uint32_t kind_named(std::string_view name) {
  if (ends_with(name, "_text")) return kElementString;
  if (ends_with(name, "_needle")) return kElementSlider;
  if (name == "background") return kElementStaticImage;
  // A name that fits none of the patterns counts as an icon, so a new text or needle must keep its
  // ending or the kind check fails for it.
  return kElementIcon;
}

/* Read before any test runs: the flags as the module is loaded. */
std::vector<uint32_t> flags_now() {
  std::vector<uint32_t> flags;
  for (const Element& e : kElements) flags.push_back(e.header->image_flags);
  return flags;
}
// Filled before main runs the tests, and after kElements, since objects in one file are
// initialised in the order they are written. Moving it above the table would break that order.
const std::vector<uint32_t> flags_at_load = flags_now();

TEST(element_tree, every_header_holds_the_kind_its_name_says_a_place_in_the_picture_and_zero_host_fields) {
  for (const Element& e : kElements) {
    SCOPED_TRACE(e.name);
    const ELEMENT_HEADER& h = *e.header;
    // The kind comes from the name alone, so an entry paired with the wrong type of record fails
    // here.
    EXPECT_EQ(h.element_type, kind_named(e.name));
    /* a string draws text only; everything else draws a bitmap of the module's */
    EXPECT_EQ(h.resource_id == kNone, h.element_type == kElementString);
    EXPECT_GE(h.position.x, 0);
    EXPECT_GE(h.position.y, 0);
    // Strict bounds: the last allowed corner is 417, 365. Only the top left corner is checked, not
    // how far the element reaches.
    EXPECT_LT(h.position.x, 418);
    EXPECT_LT(h.position.y, 366);
    EXPECT_EQ(h.previous_position.x, 0);
    EXPECT_EQ(h.previous_position.y, 0);
    EXPECT_EQ(h.ofs.x, 0);
    EXPECT_EQ(h.ofs.y, 0);
    EXPECT_EQ(h.gauge_header, &gauge_header);
    // Null even in elements that have one before them: the chain is linked forwards only at load.
    EXPECT_EQ(h.previous_element, nullptr);
    EXPECT_EQ(h.aux_flags, 0u);
    EXPECT_EQ(h.reserved, 0u);
  }
}

TEST(element_tree, all_24_carry_image_flags_0x83_at_load_with_the_hide_bit_clear) {
  // Equality with 0x83 also proves the hide bit clear, because kHideBit is 0x40000000 and 0x83
  // uses only the lowest eight bits.
  for (size_t i = 0; i < kElementCount; ++i) EXPECT_EQ(flags_at_load[i], 0x83u) << kElements[i].name;
}

std::string name_of(const ELEMENT_HEADER* h) {
  for (const Element& e : kElements)
    if (e.header == h) return e.name;
  // An ordinary string rather than a failure, so a foreign record in the chain appears by position
  // in the comparison of the walk.
  return "<not an element>";
}

TEST(element_tree, chain_from_the_root_walks_the_24_elements_in_drawing_order) {
  ASSERT_EQ(element_root[0], &background.header);
  std::vector<std::string> walked;
  // The limit of 100 ends the walk if the chain loops back on itself; the list of names is then
  // too long and the comparison below fails.
  for (const ELEMENT_HEADER* e = element_root[0]; e != nullptr && walked.size() < 100;) {
    walked.push_back(name_of(e));
    // The last element has no list at all, rather than a list holding only null, so this must come
    // before the read of the second entry.
    if (e->next_element == nullptr) break;
    SCOPED_TRACE(walked.back());
    EXPECT_EQ(e->next_element[1], nullptr) << "a next-list holds one element and its end";
    e = e->next_element[0];
  }
  std::vector<std::string> declared;
  for (const Element& el : kElements) declared.push_back(el.name);
  EXPECT_EQ(walked, declared);
  EXPECT_EQ(power_cover.header.next_element, nullptr);
}

TEST(element_tree, next_lists_are_distinct) {
  std::set<ELEMENT_HEADER**> lists;
  // Stops one short because the last element's pointer is null and is no list. That leaves 23, and
  // two elements sharing a list would shrink the set to 22.
  for (size_t i = 0; i + 1 < kElementCount; ++i) lists.insert(kElements[i].header->next_element);
  EXPECT_EQ(lists.size(), kElementCount - 1u);
}

TEST(element_tree, failure_lists_are_24_distinct_single_zero_records) {
  // The size is fixed because the comparison below goes over the raw bytes of one record.
  static_assert(sizeof(FAILURE_RECORD) == 12);
  std::set<const FAILURE_RECORD*> lists;
  for (const Element& e : kElements) {
    SCOPED_TRACE(e.name);
    const FAILURE_RECORD* f = e.header->failure_systems;
    // ASSERT, since a null list would be read by the memcmp further down.
    ASSERT_NE(f, nullptr);
    lists.insert(f);
    unsigned char zero[sizeof(FAILURE_RECORD)] = {};
    EXPECT_EQ(std::memcmp(f, zero, sizeof zero), 0);
  }
  EXPECT_EQ(lists.size(), size_t(kElementCount));
}

// The settings in which one text differs from another. Those shared by all thirteen are literals
// in the test.
struct Text {
  const char* name;
  ELEMENT_STRING* element;
  uint32_t variable;
  uint32_t colour;
  int32_t weight;
  STRING_CALLBACK callback;
};

// The two text colours: blue belongs to the four standby texts, cyan to all the others.
constexpr uint32_t kCyan = 0x00FDF809, kBlue = 0x00E80300;

// Weights go by row, not by group: the eight frequency texts have 600 and the rest 500, except
// nav2_dme_text, which has 400.
const Text kTexts[] = {
    {"com1_active_text", &com1_active_text, 23, kCyan, 600, com1_active_text_cb},
    {"com1_standby_text", &com1_standby_text, 617, kBlue, 600, com1_standby_text_cb},
    {"nav1_active_text", &nav1_active_text, 24, kCyan, 600, nav1_active_text_cb},
    {"nav1_standby_text", &nav1_standby_text, 872, kBlue, 600, nav1_standby_text_cb},
    {"com2_active_text", &com2_active_text, 870, kCyan, 600, com2_active_text_cb},
    {"com2_standby_text", &com2_standby_text, 871, kBlue, 600, com2_standby_text_cb},
    {"nav2_active_text", &nav2_active_text, 27, kCyan, 600, nav2_active_text_cb},
    {"nav2_standby_text", &nav2_standby_text, 873, kBlue, 600, nav2_standby_text_cb},
    {"gs_text", &gs_text, 832, kCyan, 500, gs_text_cb},
    {"hdg_text", &hdg_text, 81, kCyan, 500, hdg_text_cb},
    {"nav1_dme_text", &nav1_dme_text, 31, kCyan, 500, nav1_dme_text_cb},
    {"min_text", &min_text, 374, kCyan, 500, min_text_cb},
    {"nav2_dme_text", &nav2_dme_text, 35, kCyan, 400, nav2_dme_text_cb},
};

TEST(element_tree, string_elements_hold_their_variable_box_font_colours_and_callback) {
  for (const Text& t : kTexts) {
    SCOPED_TRACE(t.name);
    const ELEMENT_STRING& s = *t.element;
    EXPECT_EQ(s.source_var[0].id, t.variable);
    EXPECT_EQ(s.source_var[1].id, 0u);
    EXPECT_EQ(s.source_var[2].id, 0u);
    // The box repeats the header's position, so moving a text means changing both places.
    EXPECT_EQ(s.box.x, s.header.position.x);
    EXPECT_EQ(s.box.y, s.header.position.y);
    // The width depends on the position, so that each box ends at 420: a text at x 300 would need
    // a width of 120. Moving a text sideways changes its width too.
    EXPECT_EQ(s.box.w, 420 - s.header.position.x);
    EXPECT_EQ(s.box.h, 26);
    EXPECT_EQ(s.fg_color, t.colour);
    EXPECT_EQ(s.bg_color, 0u);
    EXPECT_EQ(s.hilite_color, 0u);
    ASSERT_NE(s.font_name, nullptr);
    // Compares the letters, not the pointer, so it does not matter whether the elements share one
    // string.
    EXPECT_STREQ(s.font_name, "Arial");
    EXPECT_EQ(s.font_weight, t.weight);
    EXPECT_EQ(s.font_charset, 1u);
    EXPECT_EQ(s.draw_flags, 0u);
    EXPECT_EQ(s.draw_code, 0x4240u);
    EXPECT_EQ(s.hilite_list, nullptr);
    EXPECT_EQ(s.update_cb, t.callback);
    EXPECT_EQ(s.string, nullptr);
  }
}

/* The settings from the character set to the end of the record, read from its
   bytes in the host's order: each follows the one before with nothing between. */
TEST(element_tree, string_records_end_with_charset_0_0x4240_no_highlight_list_callback_and_buffer) {
  for (const Text& t : kTexts) {
    SCOPED_TRACE(t.name);
    const auto* bytes = reinterpret_cast<const unsigned char*>(t.element);
    // A reading position that both lambdas advance. The order of the checks below is therefore the
    // order of the fields, and one read left out shifts all that follow.
    size_t at = offsetof(ELEMENT_STRING, font_charset);
    auto word = [&] {
      uint32_t w;
      // Copies the bytes out instead of reading through a cast pointer, which the aliasing rules
      // would not allow.
      std::memcpy(&w, bytes + at, sizeof w);
      at += sizeof w;
      return w;
    };
    auto pointer = [&] {
      // Rounds up to the next multiple of the pointer size, as the compiler does. With 8-byte
      // pointers the three words end at 256, already a multiple, so nothing is skipped; 252 would
      // have become 256.
      at = (at + alignof(void*) - 1) / alignof(void*) * alignof(void*);
      const void* p;
      std::memcpy(&p, bytes + at, sizeof p);
      at += sizeof p;
      return p;
    };
    EXPECT_EQ(word(), 1u) << "character set";
    EXPECT_EQ(word(), 0u);
    EXPECT_EQ(word(), 0x4240u);
    EXPECT_EQ(pointer(), nullptr) << "highlight list";
    EXPECT_EQ(pointer(), reinterpret_cast<const void*>(t.callback)) << "callback";
    EXPECT_EQ(pointer(), nullptr) << "text buffer, the host's";
    // With 8-byte pointers the position runs 244, 248, 252, 256, 264, 272 and ends at 280. A field
    // added after the text buffer would make the record larger than that.
    EXPECT_EQ(at, sizeof(ELEMENT_STRING)) << "nothing after the text buffer";
  }
}

// The settings in which one icon differs from another; images is the number expected in
// picture_count.
struct Icon {
  const char* name;
  ELEMENT_ICON* element;
  uint32_t images;
  ICON_CALLBACK callback;
};

// The two select lamps have four pictures each, the other six icons two.
const Icon kIcons[] = {
    {"com_select_lamp", &com_select_lamp, 4, com_select_lamp_cb},
    {"nav_select_lamp", &nav_select_lamp, 4, nav_select_lamp_cb},
    {"nav1_dme_label", &nav1_dme_label, 2, nav1_dme_label_cb},
    {"nav2_dme_label", &nav2_dme_label, 2, nav2_dme_label_cb},
    {"nav1_dme_units", &nav1_dme_units, 2, nav1_dme_units_cb},
    {"nav2_dme_units", &nav2_dme_units, 2, nav2_dme_units_cb},
    {"power_switch", &power_switch, 2, power_switch_cb},
    {"power_cover", &power_cover, 2, power_cover_cb},
};

TEST(element_tree, icon_elements_hold_switch_code_3_zero_scale_and_offset_image_count_and_callback) {
  for (const Icon& i : kIcons) {
    SCOPED_TRACE(i.name);
    // No icon names a source variable, and scale and offset are zero as well, so the callback and
    // the picture count are what set these records apart.
    EXPECT_EQ(i.element->source_var.id, 0u);
    EXPECT_EQ(i.element->switch_type, 3u);
    EXPECT_EQ(i.element->scale, 0.0);
    EXPECT_EQ(i.element->offset, 0);
    EXPECT_EQ(i.element->picture_count, i.images);
    EXPECT_EQ(i.element->update_cb, i.callback);
  }
}

// A needle has one callback for each axis but a source variable only for x.
struct Slider {
  const char* name;
  ELEMENT_SLIDER* element;
  uint32_t variable;
  SLIDER_CALLBACK x_cb, y_cb;
};

const Slider kSliders[] = {
    {"cdi1_needle", &cdi1_needle, 40, cdi1_needle_x_cb, cdi1_needle_y_cb},
    {"cdi2_needle", &cdi2_needle, 50, cdi2_needle_x_cb, cdi2_needle_y_cb},
};

// Gives the exact bit pattern, which is stricter than ==: 0.0 and -0.0 compare equal as numbers
// but differ in their top bit.
uint64_t bits(double d) {
  uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  return b;
}

TEST(element_tree, sliders_hold_the_literal_x_scale_a_zero_y_scale_variables_and_callbacks) {
  for (const Slider& s : kSliders) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(s.element->source_var_x.id, s.variable);
    EXPECT_EQ(bits(s.element->scale_x), 0x3FD6EDDBB76EDDBAull);
    // Writing the scale as a division would look the same and change the value, so the literal has
    // to stay.
    EXPECT_NE(s.element->scale_x, 91.0 / 254.0) << "the literal, one unit below the quotient";
    EXPECT_EQ(s.element->source_var_y.id, 0u);
    // By its bits, so a negative zero would fail.
    EXPECT_EQ(bits(s.element->scale_y), 0u);
    EXPECT_EQ(s.element->update_x_cb, s.x_cb);
    EXPECT_EQ(s.element->update_y_cb, s.y_cb);
    // What the last bit of the scale does at 127: the product falls just short of 45.5, so
    // rounding gives 45 where the exact quotient would land on the half.
    EXPECT_EQ(127.0 * s.element->scale_x, 45.49999999999999);
  }
}

TEST(element_tree, background_has_no_source_variable_or_callback) {
  // Equal sizes show that the background record is a bare header, with no room for a variable or a
  // callback.
  EXPECT_EQ(sizeof(background), sizeof(ELEMENT_HEADER));
  EXPECT_EQ(background.header.resource_id, 0x2400u);
}

}  // namespace
