/*
** Walking a loaded module's records inside its image: every address checked before
** it is read, every walk bounded as the host's own walks are.
*/
#include "bench/load/image_check.h"

#include <set>

namespace bench {

namespace {

/* The host's own bounds: the gauge table walk (gauge_table.cpp), the element chain
   (host.cpp) and the mouse table (mouse.h); a walk that reaches one has lost its end. */
constexpr size_t kMaxGauges = 64;
// The element chain is counted from 1 and fails past this number, so 1024 elements pass and a
// 1025th does not. The table bounds include the end entry: 1023 mouse areas and their end still
// fit.
constexpr size_t kMaxElements = 1024;
constexpr size_t kMaxMouseRects = 1024;
constexpr size_t kMaxNextElements = 64; /* a list the host reads the first of */
constexpr size_t kMaxBitmaps = 4096;
constexpr size_t kMaxNameBytes = 256; /* a gauge or font name, terminator included */
constexpr uint32_t kMaxBitmapBytes = 16u << 20;

template <class T>
bool aligned(const T* p) {
  return reinterpret_cast<uintptr_t>(p) % alignof(T) == 0;
}

template <class T>
bool record(const ModuleImage& image, const T* p) {
  return aligned(p) && image.readable(p, sizeof(T));
}

// A null routine counts as not offered and passes. For one that is set, the entry address alone is
// looked up; nothing is called.
template <class F>
bool routine(const ModuleImage& image, F fn) {
  return fn == nullptr || image.code(reinterpret_cast<const void*>(fn));
}

/* One element record, by its kind: the host writes its text buffer and variable
   values into it, so all of it must be writable. */
std::string element_problem(const ModuleImage& image, const ELEMENT_HEADER* e) {
  // The caller has checked the header, so the kind can be read here. A kind without a case is
  // checked as a bare header.
  size_t size = sizeof(ELEMENT_HEADER);
  switch (e->element_type) {
    case kElementString: size = sizeof(ELEMENT_STRING); break;
    case kElementIcon: size = sizeof(ELEMENT_ICON); break;
    case kElementSlider: size = sizeof(ELEMENT_SLIDER); break;
    default: break;
  }
  // Must come before the casts below, which read fields past the header.
  if (!image.writable(e, size)) return "its record runs out of the module's writable data";
  switch (e->element_type) {
    case kElementString: {
      auto* s = reinterpret_cast<const ELEMENT_STRING*>(e);
      if (s->font_name != nullptr && !image.string(s->font_name, kMaxNameBytes))
        return "its font name is not a string inside the module";
      if (!routine(image, s->update_cb)) return "its callback lies outside the module's code";
      break;
    }
    case kElementIcon:
      if (!routine(image, reinterpret_cast<const ELEMENT_ICON*>(e)->update_cb))
        return "its callback lies outside the module's code";
      break;
    case kElementSlider: {
      auto* s = reinterpret_cast<const ELEMENT_SLIDER*>(e);
      if (!routine(image, s->update_x_cb) || !routine(image, s->update_y_cb))
        return "its callback lies outside the module's code";
      break;
    }
    default: break;
  }
  // Each entry is checked before it is read, so 63 followers and a null pass, while 64 entries
  // without a null are refused. The followers' own records are not looked at here; gauge_problem
  // walks on to the first of them.
  if (e->next_element != nullptr) {
    for (size_t i = 0;; ++i) {
      if (i == kMaxNextElements || !record(image, e->next_element + i))
        return "its list of next elements runs out of the module or has no end";
      if (e->next_element[i] == nullptr) break;
    }
  }
  return "";
}

std::string gauge_problem(const ModuleImage& image, const GAUGEHDR* g) {
  if (!record(image, g)) return "its header lies outside the module";
  if (g->gauge_name != nullptr && !image.string(g->gauge_name, kMaxNameBytes))
    return "its name is not a string inside the module";
  for (auto fn :
       {g->query_routine, g->initialize_routine, g->update_routine, g->draw_routine, g->kill_routine})
    if (!routine(image, fn)) return "a routine of its header lies outside the module's code";
  if (!routine(image, g->install_routine) || !routine(image, g->generate_routine) ||
      !routine(image, g->gauge_callback))
    return "a routine of its header lies outside the module's code";
  if (g->mouse_rect != nullptr) {
    // The end mark is tested before the routine, so the routine of the end entry is not examined.
    // Areas are numbered from 0 in the message, gauges and elements from 1.
    for (size_t i = 0;; ++i) {
      const MOUSERECT* m = g->mouse_rect + i;
      if (i == kMaxMouseRects || !record(image, m))
        return "its mouse table runs out of the module or has no end";
      if (m->rect_type == kMouseEndOfTable) break;
      if (!routine(image, m->mouse_function))
        return "mouse area " + std::to_string(i) + " calls outside the module's code";
    }
  }
  if (g->elements_list == nullptr) return "";
  if (!record(image, g->elements_list)) return "its element list lies outside the module";
  // Elements already visited: a chain A, B, A is caught when the second A fails to insert, well
  // before the count runs out.
  std::set<const ELEMENT_HEADER*> seen;
  size_t index = 1;
  for (const ELEMENT_HEADER* e = g->elements_list[0]; e != nullptr;
       e = e->next_element ? e->next_element[0] : nullptr) {
    if (index > kMaxElements || !seen.insert(e).second) return "its element chain does not end";
    // Asks for the header alone, because the full size depends on the kind stored in it. The
    // loop's step may read next_element because element_problem has passed that list by then.
    if (!aligned(e) || !image.readable(e, sizeof(ELEMENT_HEADER)))
      return "element " + std::to_string(index) + " lies outside the module";
    if (std::string why = element_problem(image, e); !why.empty())
      return "element " + std::to_string(index) + ": " + why;
    ++index;
  }
  return "";
}

}  // namespace

// The bytes must fit in one range; two adjoining ranges are not joined. Comparing size with what
// is left after the address avoids an overflowing sum: in 0x1000 to 0x2000, address 0x1ff0 has
// 0x10 bytes left, so size 0x10 passes and 0x11 fails.
const ModuleImage::Region* ModuleImage::find(const void* p, size_t size) const {
  auto a = reinterpret_cast<uintptr_t>(p);
  for (const Region& r : regions_)
    if (a >= r.begin && a < r.end && size <= r.end - a) return &r;
  return nullptr;
}

// One shared byte with a read-only range is enough to refuse. With 0x3000 to 0x4000 read-only, 8
// bytes at 0x2ffc fail, since they end at 0x3004, while 8 bytes at 0x4000 pass. The sum cannot
// overflow because find has already fitted the size into a range.
bool ModuleImage::writable(const void* p, size_t size) const {
  const Region* r = find(p, size);
  if (r == nullptr || !r->writable) return false;
  auto a = reinterpret_cast<uintptr_t>(p);
  for (const Region& ro : read_only_)
    if (a < ro.end && a + size > ro.begin) return false;
  return true;
}

bool ModuleImage::code(const void* p) const {
  const Region* r = find(p, 1);
  return r != nullptr && r->executable;
}

// Goes byte by byte because the length is unknown until the terminator is met. With a limit of 256
// the longest text accepted has 255 characters.
bool ModuleImage::string(const char* s, size_t limit) const {
  for (size_t i = 0; i < limit; ++i) {
    if (!readable(s + i, 1)) return false;
    if (s[i] == '\0') return true;
  }
  return false;
}

std::string gauge_records_problem(const ModuleImage& image, const GAUGESLINKAGE* linkage,
                                  const IMPORT_TABLE* imports) {
  // Checks the fixed part up to the table; the table may be longer than its declaration, so its
  // entries are checked one at a time below.
  if (!aligned(linkage) || !image.readable(linkage, offsetof(GAUGESLINKAGE, gauge_table)))
    return "its linkage record lies outside the module";
  /* the host writes its service table into it */
  if (!aligned(imports) || !image.writable(imports, sizeof(IMPORT_TABLE)))
    return "its import table lies outside the module's writable data";
  for (size_t i = 0;; ++i) {
    if (i == kMaxGauges || !image.readable(linkage->gauge_table + i, sizeof(GAUGEHDR*)))
      return "its gauge table runs out of the module or has no end";
    const GAUGEHDR* g = linkage->gauge_table[i];
    if (g == nullptr) break;
    if (std::string why = gauge_problem(image, g); !why.empty())
      return "gauge " + std::to_string(i + 1) + ": " + why;
  }
  return "";
}

// A module without a table is accepted as one without bitmaps. An identifier of 0 ends the table,
// and the size and address of that last entry are not examined.
std::string bitmap_table_problem(const ModuleImage& image, const MODULE_BITMAP* table) {
  if (table == nullptr) return "";
  for (size_t i = 0;; ++i) {
    if (i == kMaxBitmaps || !record(image, table + i))
      return "its bitmap table runs out of the module or has no end";
    if (table[i].id == 0) break;
    if (table[i].size > kMaxBitmapBytes || !image.readable(table[i].dib, table[i].size))
      return "bitmap " + std::to_string(table[i].id) + " lies outside the module";
  }
  return "";
}

}  // namespace bench
