/* A gauge module that goes wrong on a chosen input, for the tests of a module that
   crashes or hangs: its gauge is called "Morvaltine" (the name the bench opens),
   with one text and one button. The text's callback reads the heading (variable
   81): 13 crashes it (a write through a null pointer), 14 makes it loop for good,
   15 aborts, 16 calls exit(0), 17 exit(1), 18 _exit(5), 19 prints a line to
   standard output (a reply's look) and one to standard error at every call, 20
   allocates without end, 21 crashes the draw routine. A right press on the button
   crashes its mouse function, and with FAULTY_GAUGE_LOAD=loop in its environment
   its load never returns (with =crash, it crashes; =constructor, a static
   constructor crashes when the file is opened; =exit, the load calls exit(1)). Built again with FAULTY_FIXED,
   the same module without its faults: the rebuild a developer makes once they found them. */
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/gauge_interface.h"

#define EXPORTED __attribute__((visibility("default")))

extern "C" {

EXPORTED IMPORT_TABLE ImportTable = {.panels_id = 0x0F};

EXPORTED double HOST_CALL faulty_text_cb(ELEMENT_STRING* e);
extern ELEMENT_HEADER* root_list[2];

static double last_heading = 0;

EXPORTED void HOST_CALL faulty_update() { ImportTable.panels->element_list_update(root_list[0]); }
EXPORTED void HOST_CALL faulty_draw() {
#if !defined(FAULTY_FIXED)
  if (last_heading == 21) {
    volatile int* nowhere = nullptr;
    *nowhere = 4;
  }
#endif
  ImportTable.panels->element_list_plot(root_list[0]);
}

#if !defined(FAULTY_FIXED)
__attribute__((constructor)) static void faulty_constructor() {
  const char* load = std::getenv("FAULTY_GAUGE_LOAD");
  if (load != nullptr && std::strcmp(load, "constructor") == 0) {
    volatile int* nowhere = nullptr;
    *nowhere = 5;
  }
}
#endif
EXPORTED void HOST_CALL faulty_query() { ImportTable.panels->element_list_query(root_list[0]); }

EXPORTED void HOST_CALL faulty_initialize() {
#if !defined(FAULTY_FIXED)
  const char* load = std::getenv("FAULTY_GAUGE_LOAD");
  if (load != nullptr && std::strcmp(load, "loop") == 0)
    for (;;) asm volatile("" ::: "memory");
  if (load != nullptr && std::strcmp(load, "crash") == 0) {
    volatile int* nowhere = nullptr;
    *nowhere = 3;
  }
  if (load != nullptr && std::strcmp(load, "exit") == 0) std::exit(1);
#endif
}

double HOST_CALL faulty_text_cb(ELEMENT_STRING* e) {
  const double heading = e->source_var[0].var_value.d;
#if !defined(FAULTY_FIXED)
  if (heading == 13) {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
  }
  if (heading == 14)
    for (;;) asm volatile("" ::: "memory"); /* a loop the compiler keeps */
  if (heading == 15) std::abort();
  if (heading == 16) std::exit(0);
  if (heading == 17) std::exit(1);
  if (heading == 18) _exit(5);
  if (heading == 19) {
    std::printf("{\"ok\": true, \"variables\": []}\n");
    std::fprintf(stderr, "faulty: heading %g\r\n", heading);
  }
  if (heading == 20)
    for (;;) {
      auto* block = static_cast<char*>(std::malloc(1 << 20));
      std::memset(block, 1, 1 << 20); /* a null block crashes here, as most code would */
    }
#endif
  last_heading = heading;
  std::strcpy(e->string, heading == 13 ? "fixed" : "ok");
  return heading;
}

EXPORTED int32_t HOST_CALL faulty_press(uint32_t, uint32_t flags) {
#if !defined(FAULTY_FIXED)
  if (flags & kMouseRightSingle) {
    volatile int* nowhere = nullptr;
    *nowhere = 2;
  }
#endif
  (void)flags;
  return 0;
}

ELEMENT_STRING faulty_text = {.header = {.element_type = kElementString,
                                         .resource_id = 0xFFFFFFFF,
                                         .position = {10, 10},
                                         .image_flags = kImageFlagsDefault},
                              .source_var = {{.id = 81}},
                              .box = {10, 10, 100, 20},
                              .fg_color = 0x00FFFFFF,
                              .font_weight = 400,
                              .update_cb = faulty_text_cb};
ELEMENT_HEADER* root_list[2] = {&faulty_text.header, nullptr};

MOUSERECT faulty_mouse[] = {
    {.rect_type = kMouseParent},
    {.rect_type = kMouseChild,
     .relative_box = {0, 0, 50, 50},
     .mouse_flags = kMouseLeftSingle | kMouseRightSingle,
     .mouse_function = faulty_press},
    {.rect_type = kMouseEndOfParent},
    {.rect_type = kMouseEndOfTable},
};

GAUGEHDR faulty_header = {.gauge_header_version = 800,
                          .gauge_name = "Morvaltine",
                          .elements_list = root_list,
                          .query_routine = faulty_query,
                          .initialize_routine = faulty_initialize,
                          .update_routine = faulty_update,
                          .draw_routine = faulty_draw,
                          .mouse_rect = faulty_mouse};

EXPORTED GAUGESLINKAGE Linkage = {
    .module_id = 0x13, .module_version = 0x800, .gauge_table = {&faulty_header, nullptr}};
}
