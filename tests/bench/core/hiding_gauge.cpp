/* A gauge module of the test's own, unlike ours where ours never goes: its text hides
   while the heading (variable 81) is below zero, and its icon's callback returns NaN. */
#include <cmath>
#include <cstring>

#include "host/gauge_interface.h"

extern "C" {
// Exported so that a loader can find it by name. The panels pointer starts null and the three
// routines below go through it, so the host has to fill it before it calls any of them.
__attribute__((visibility("default"))) IMPORT_TABLE ImportTable = {.panels_id = 0x0F};
}

namespace {

double HOST_CALL not_a_number(ELEMENT_ICON*) { return std::nan(""); }

// With 4 pictures the last image index is 3. A NaN gives no index at all, so the image shown is
// the host's choice.
ELEMENT_ICON icon = {.header = {.element_type = kElementIcon,
                                .resource_id = 0x500,
                                .position = {3, 4},
                                .image_flags = kImageFlagsDefault},
                     .picture_count = 4,
                     .update_cb = not_a_number};
ELEMENT_HEADER* after_text[2] = {&icon.header, nullptr};

double HOST_CALL heading_text(ELEMENT_STRING* e) {
  // Four bytes take the terminator along with the three letters.
  std::memcpy(e->string, "HDG", 4);
  // The flags outlast the call, so the bit is cleared as well as set, or one negative heading
  // would hide the text for good. Zero, -0.0 and NaN fail the comparison and leave the text shown.
  if (e->source_var[0].var_value.d < 0.0)
    e->header.image_flags |= kHideBit;
  else
    e->header.image_flags &= ~uint32_t(kHideBit);
  return e->source_var[0].var_value.d;
}

ELEMENT_STRING text = {.header = {.element_type = kElementString,
                                  .resource_id = 0xFFFFFFFF,
                                  .position = {1, 2},
                                  .next_element = after_text,
                                  .image_flags = kImageFlagsDefault},
                       .source_var = {{.id = 81}},
                       .update_cb = heading_text};

// The services get root[0] and reach the icon through the text's next_element.
ELEMENT_HEADER* root[1] = {&text.header};

void HOST_CALL query() { ImportTable.panels->element_list_query(root[0]); }
void HOST_CALL update() { ImportTable.panels->element_list_update(root[0]); }
void HOST_CALL draw() { ImportTable.panels->element_list_plot(root[0]); }

}  // namespace

extern "C" {
GAUGEHDR hiding_header = {.gauge_header_version = 800,
                          .gauge_name = "Hiding",
                          .elements_list = root,
                          .query_routine = query,
                          .update_routine = update,
                          .draw_routine = draw};
__attribute__((visibility("default"))) GAUGESLINKAGE Linkage = {
    .module_id = 0x13, .module_version = 0x800, .gauge_table = {&hiding_header, nullptr}};
}
