/*
** The diagnostic codes by name, in the order of the table in diagnostics.cpp (which
** checks that it is so): a code written at a call is looked up as the call compiles,
** so a misspelt one is a compile error and every diagnostic indexes the table.
*/
#pragma once

#include <cstddef>
#include <string_view>

namespace bench::panelcfg {

inline constexpr std::string_view kCodeNames[] = {
    "not-text",
    "key-misspelt",
    "window-number",
    "no-window-titles",
    "window-gap",
    "gauge-no-file",
    "module-gauge",
    "place-refused",
    "alias-missing",
    "path-outside",
    "string-too-long",
    "variant-no-panel",
    "aircraft-unreadable",
    "key-near-miss",
    "line-near-miss",
    "section-repeated",
    "section-no-title",
    "key-before-section",
    "duplicate-key",
    "gauge-far-outside",
    "gauge-outside",
    "gauge-clipped",
    "gauge-stretched",
    "window-distorts",
    "gauge-file-missing",
    "bitmap-missing",
    "bitmap-unreadable",
    "size-mm",
    "vc-size",
    "place-not-created",
    "section-broken",
    "window-no-size",
    "string-unknown",
    "key-unknown",
    "section-text-after",
    "title-no-section",
    "position-ignored",
    "ratio-ignored",
    "file-1024",
    "background-color",
    "window-too-large",
    "gauge-invisible",
    "gauge-name-missing",
    "gauge-size",
    "gauge-number-gap",
    "gauge-overlap",
    "gauge-cropped",
    "module-not-installed",
    "vcockpit",
    "vc-key",
    "vc-no-size",
    "no-2d-window",
    "gauge-picture-unreadable",
    "read-budget",
    "screen-choice",
    "alias",
    "line-unreadable",
    "gauge-no-position",
    "dot-form",
    "key-switched-off",
};

/* Where the compiler makes each code's lookup as it compiles (clang 14, the page's
   and the fuzzers', mistranslates immediate functions here, running a destructor of
   another branch's temporary: there the lookup is constexpr, and the other builds
   check the same calls). */
#if defined(__EMSCRIPTEN__) || (defined(__clang__) && __clang_major__ < 15)
#define MORVALTINE_CODE_LOOKUP constexpr
#else
#define MORVALTINE_CODE_LOOKUP consteval
#endif

/* A code as an index into the table; from a literal only where it is a code. */
struct CodeName {
  size_t index = 0;
  MORVALTINE_CODE_LOOKUP CodeName(const char* name) : index(index_of(name)) {}
  static constexpr CodeName at(size_t i) {
    CodeName c;
    c.index = i;
    return c;
  }

 private:
  constexpr CodeName() = default;
  static MORVALTINE_CODE_LOOKUP size_t index_of(std::string_view name) {
    for (size_t i = 0; i < std::size(kCodeNames); ++i)
      if (kCodeNames[i] == name) return i;
    throw "not a diagnostic code: see kCodeNames";
  }
};

}  // namespace bench::panelcfg
