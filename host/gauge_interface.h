/*
** The host's gauge interface: the records that the panel host publishes, in its
** field order, the service table, the calling convention and the host's numbers.
** Written from what the host expects of a gauge module; shared by module and bench.
*/
#ifndef MORVALTINE_HOST_GAUGE_INTERFACE_H
#define MORVALTINE_HOST_GAUGE_INTERFACE_H

#include <stddef.h>
#include <stdint.h>

/* Calls both ways use the host's convention: __stdcall on 32-bit Windows. */
#if defined(_WIN32) && defined(__i386__)
#define HOST_CALL __stdcall
#else
#define HOST_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Element kinds, as the first word of every element record. */
enum {
  kElementStaticImage = 0,
  kElementString = 2,
  kElementSlider = 3,
  kElementIcon = 4,
};

/* Image-flag bits. 0x83 is what every element carries at load: the host's drawing
   options under which pure black is transparent in bitmaps and behind texts. */
enum : uint32_t {
  kImageFlagsDefault = 0x83,
  kHideBit = 0x40000000, /* while set, the host does not draw the element */
};

/* Notification numbers, the second argument of the gauge's service callback: a pre
   and a post notification around each routine of the gauge header. */
enum : uint32_t {
  kNotifyPreQuery = 0,
  kNotifyPostQuery = 1,
  kNotifyPreInstall = 2,
  kNotifyPostInstall = 3,
  kNotifyPreInitialize = 4,
  kNotifyPostInitialize = 5,
  kNotifyPreUpdate = 6,
  kNotifyPostUpdate = 7,
  kNotifyPreGenerate = 8,
  kNotifyPostGenerate = 9,
  kNotifyPreDraw = 10,
  kNotifyPostDraw = 11,
  kNotifyPreKill = 12,
  kNotifyPostKill = 13,
};

/* Mouse-table entry kinds and mouse flags. */
enum {
  kMouseEndOfTable = 0,
  kMouseParent = 1,
  kMouseChild = 2,
  kMouseEndOfParent = 3,
};
enum : uint32_t {
  kMouseLeftSingle = 0x20000000,  /* a press of the left button */
  kMouseLeftRepeat = 0x00200000,  /* repeated while the left button is held */
  kMouseRightSingle = 0x80000000, /* a press of the right button */
  kMouseRightRepeat = 0x00800000, /* repeated while the right button is held */
};
enum { kCursorNone = -1, kCursorUp = 1, kCursorDown = 2, kCursorHand = 5 };

/* Import-table identifier of the panel service table. */
enum : uint32_t { kImportPanels = 0x0F };

/* Module identifier and version, first and sixth words of the linkage record. */
enum : uint32_t { kModuleId = 0x13, kModuleVersion = 0x800, kGaugeHeaderVersion = 800 };

typedef struct PIXPOINT {
  int32_t x;
  int32_t y;
} PIXPOINT;

typedef struct PIXBOX {
  int32_t x;
  int32_t y;
  int32_t w;
  int32_t h;
} PIXBOX;

/* A host variable: the module fills in `id`; the host writes the value. Frequency
   variables arrive as a 32-bit integer of binary-coded digits in `n`, all others as
   a 64-bit float in `d`. */
typedef union VAR_VALUE {
  uint32_t n;
  int32_t i;
  double d;
} VAR_VALUE;

typedef struct MODULE_VAR {
  uint32_t id;
  void* var_ptr;     /* host's */
  uint32_t var_type; /* host's */
  VAR_VALUE var_value;
  VAR_VALUE var_old; /* host's */
} MODULE_VAR;

/* One failure entry; a list ends with an all-zero entry. 12 bytes. */
typedef struct FAILURE_RECORD {
  uint32_t failure_key;
  uint32_t failure_action;
  uint32_t reserved;
} FAILURE_RECORD;

struct GAUGEHDR;

/* The common head of every element record. The host links `previous_element`
   while it walks the tree; the module names the element drawn next through
   `next_element`, a null-terminated list. */
typedef struct ELEMENT_HEADER {
  uint32_t element_type;
  uint32_t resource_id; /* first bitmap; 0xFFFFFFFF: none */
  PIXPOINT position;
  PIXPOINT previous_position;
  PIXPOINT ofs;
  struct GAUGEHDR* gauge_header;
  struct ELEMENT_HEADER* previous_element;
  struct ELEMENT_HEADER** next_element;
  FAILURE_RECORD* failure_systems;
  uint32_t image_flags;
  uint32_t aux_flags;
  uint32_t reserved;
} ELEMENT_HEADER;

typedef struct ELEMENT_STATIC_IMAGE {
  ELEMENT_HEADER header;
} ELEMENT_STATIC_IMAGE;

struct ELEMENT_STRING;
struct ELEMENT_ICON;
struct ELEMENT_SLIDER;
typedef double(HOST_CALL* STRING_CALLBACK)(struct ELEMENT_STRING*);
typedef double(HOST_CALL* ICON_CALLBACK)(struct ELEMENT_ICON*);
typedef double(HOST_CALL* SLIDER_CALLBACK)(struct ELEMENT_SLIDER*);

/* A line of text. The host refreshes source_var[0], points `string` at a text
   buffer of its own and calls `update_cb`, which writes the text, terminator
   included. The record says nothing of the buffer's capacity: each callback keeps
   within what its own longest text needs, and the host's buffer holds at least
   that. Colours are 0x00BBGGRR; a background of 0 is not drawn. */
typedef struct ELEMENT_STRING {
  ELEMENT_HEADER header;
  MODULE_VAR source_var[3];
  PIXBOX box; /* x, y as the position; w, h of the text box */
  uint32_t fg_color;
  uint32_t bg_color;
  uint32_t hilite_color;
  const char* font_name;
  int32_t font_weight;
  uint32_t font_charset;
  uint32_t draw_flags; /* host's setting: 0 */
  uint32_t draw_code;  /* host's setting: 0x4240 */
  void* hilite_list;
  STRING_CALLBACK update_cb;
  char* string; /* the host's text buffer */
} ELEMENT_STRING;

/* An image out of `picture_count` bitmaps from resource_id on: the callback's
   value k selects bitmap resource_id + k under switch code 3. */
typedef struct ELEMENT_ICON {
  ELEMENT_HEADER header;
  MODULE_VAR source_var;
  uint32_t switch_type;
  double scale;
  int32_t offset;
  uint32_t picture_count;
  ICON_CALLBACK update_cb;
} ELEMENT_ICON;

/* A bitmap moved by value × scale on each axis from its position. */
typedef struct ELEMENT_SLIDER {
  ELEMENT_HEADER header;
  MODULE_VAR source_var_x;
  double scale_x;
  MODULE_VAR source_var_y;
  double scale_y;
  SLIDER_CALLBACK update_x_cb;
  SLIDER_CALLBACK update_y_cb;
} ELEMENT_SLIDER;

/* A mouse function takes two host values, both ignored by this gauge, and
   returns 0. */
typedef int32_t(HOST_CALL* MOUSE_FUNCTION)(uint32_t, uint32_t);

typedef struct MOUSERECT {
  uint32_t rect_type;
  PIXBOX relative_box;
  int32_t cursor;
  uint32_t help_id;
  uint32_t mouse_flags;
  uint32_t event_id;
  MOUSE_FUNCTION mouse_function;
  void* api_data;
} MOUSERECT;

typedef void(HOST_CALL* GAUGE_ROUTINE)(void);
typedef void(HOST_CALL* GAUGE_ROUTINE_ARG)(uint32_t);
typedef void(HOST_CALL* GAUGE_SERVICE_CALLBACK)(uint32_t, uint32_t, uint32_t);

/* The gauge header. The module fills in the fields up to `gauge_callback`; the
   fields marked host's belong to the host, which may keep what it likes there. */
typedef struct GAUGEHDR {
  uint32_t gauge_header_version;
  const char* gauge_name;
  ELEMENT_HEADER** elements_list;
  GAUGE_ROUTINE query_routine;
  GAUGE_ROUTINE_ARG install_routine;
  GAUGE_ROUTINE initialize_routine;
  GAUGE_ROUTINE update_routine;
  GAUGE_ROUTINE_ARG generate_routine;
  GAUGE_ROUTINE draw_routine;
  GAUGE_ROUTINE kill_routine;
  void* reserved1; /* host's */
  uint32_t size_x_mm;
  uint32_t size_y_mm; /* host's */
  float x_adjust;     /* host's */
  float y_adjust;     /* host's */
  void* reserved2;    /* host's */
  void* reserved3;    /* host's */
  PIXPOINT position;  /* host's */
  void* reserved4;    /* host's */
  MOUSERECT* mouse_rect;
  GAUGE_SERVICE_CALLBACK gauge_callback;
  uint32_t user_data; /* host's */
  void* parameters;   /* host's */
  void* usage;        /* host's */
  void* host_context; /* host's */
  uint32_t flags;     /* host's */
} GAUGEHDR;

typedef void(HOST_CALL* MODULE_ROUTINE)(void);

/* The linkage record, exported as Linkage and _Linkage. The gauge table ends with
   a null entry. */
typedef struct GAUGESLINKAGE {
  uint32_t module_id;
  MODULE_ROUTINE module_init;
  MODULE_ROUTINE module_deinit;
  uint32_t flags;
  uint32_t module_date;
  uint32_t module_version;
  GAUGEHDR* gauge_table[2];
} GAUGESLINKAGE;

/* The host's service table. Only the slots the gauge calls are named; the others
   are the host's and keep their places so that the named ones sit at the host's
   offsets (0x60 ... 0xA0 in the 32-bit layout). */
typedef uint32_t(HOST_CALL* ELEMENT_LIST_SERVICE)(ELEMENT_HEADER*);
typedef uint32_t(HOST_CALL* ELEMENT_LIST_SERVICE_ARG)(ELEMENT_HEADER*, uint32_t);
typedef uint32_t(HOST_CALL* TRIGGER_KEY_EVENT)(uint32_t, uint32_t);
typedef void(HOST_CALL* LOOKUP_VAR)(MODULE_VAR*);

typedef struct PANELS {
  void* reserved_00[24];
  ELEMENT_LIST_SERVICE element_list_query;        /* 0x60 */
  ELEMENT_LIST_SERVICE_ARG element_list_install;  /* 0x64 */
  ELEMENT_LIST_SERVICE element_list_initialize;   /* 0x68 */
  ELEMENT_LIST_SERVICE element_list_update;       /* 0x6C */
  ELEMENT_LIST_SERVICE_ARG element_list_generate; /* 0x70 */
  ELEMENT_LIST_SERVICE element_list_plot;         /* 0x74 */
  void* reserved_78;
  ELEMENT_LIST_SERVICE element_list_kill; /* 0x7C */
  void* reserved_80[4];
  TRIGGER_KEY_EVENT trigger_key_event; /* 0x90 */
  void* reserved_94[3];
  LOOKUP_VAR lookup_var; /* 0xA0 */
  void* reserved_a4[8];
} PANELS;

/* The import table, exported as ImportTable and _ImportTable: the host writes its
   service table into `panels` before it calls the gauge. */
typedef struct IMPORT_TABLE {
  uint32_t panels_id;
  PANELS* panels;
  uint32_t end_id;
  void* end;
} IMPORT_TABLE;

#ifdef __cplusplus
} /* extern "C" */
#endif

/* Slot positions: the host's byte offsets with 4-byte pointers, the same slots
   with the native pointer size. */
#define HOST_SLOT(offset32) ((offset32) / 4 * sizeof(void*))
#ifdef __cplusplus
static_assert(offsetof(PANELS, element_list_query) == HOST_SLOT(0x60), "slot");
static_assert(offsetof(PANELS, element_list_install) == HOST_SLOT(0x64), "slot");
static_assert(offsetof(PANELS, element_list_initialize) == HOST_SLOT(0x68), "slot");
static_assert(offsetof(PANELS, element_list_update) == HOST_SLOT(0x6C), "slot");
static_assert(offsetof(PANELS, element_list_generate) == HOST_SLOT(0x70), "slot");
static_assert(offsetof(PANELS, element_list_plot) == HOST_SLOT(0x74), "slot");
static_assert(offsetof(PANELS, element_list_kill) == HOST_SLOT(0x7C), "slot");
static_assert(offsetof(PANELS, trigger_key_event) == HOST_SLOT(0x90), "slot");
static_assert(offsetof(PANELS, lookup_var) == HOST_SLOT(0xA0), "slot");
static_assert(sizeof(FAILURE_RECORD) == 12, "a failure entry is 12 bytes");
#if defined(_WIN32) && defined(__i386__)
static_assert(offsetof(PANELS, element_list_query) == 0x60, "host layout");
static_assert(offsetof(PANELS, element_list_kill) == 0x7C, "host layout");
static_assert(offsetof(PANELS, trigger_key_event) == 0x90, "host layout");
static_assert(offsetof(PANELS, lookup_var) == 0xA0, "host layout");
static_assert(sizeof(IMPORT_TABLE) == 16, "two 8-byte import entries");
/* The string settings from the character set on, one 32-bit word each, no gaps. */
static_assert(offsetof(ELEMENT_STRING, font_charset) == 196, "host layout");
static_assert(offsetof(ELEMENT_STRING, draw_flags) == 200, "host layout");
static_assert(offsetof(ELEMENT_STRING, draw_code) == 204, "host layout");
static_assert(offsetof(ELEMENT_STRING, hilite_list) == 208, "host layout");
static_assert(offsetof(ELEMENT_STRING, update_cb) == 212, "host layout");
static_assert(offsetof(ELEMENT_STRING, string) == 216, "host layout");
#endif
#endif

#endif
