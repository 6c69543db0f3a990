/*
** The known gauges' element and area names, one row per gauge.
*/
#include "bench/core/gauge_names.h"

namespace bench {

namespace {

/* ORDER elements */
constexpr const char* kMorvaltineElements[] = {
    "background",       "com1_active_text",  "com1_standby_text", "nav1_active_text",  "nav1_standby_text",
    "com2_active_text", "com2_standby_text", "nav2_active_text",  "nav2_standby_text", "com_select_lamp",
    "nav_select_lamp",  "gs_text",           "hdg_text",          "nav1_dme_text",     "min_text",
    "nav2_dme_text",    "nav1_dme_label",    "nav2_dme_label",    "nav1_dme_units",    "nav2_dme_units",
    "power_switch",     "cdi1_needle",       "cdi2_needle",       "power_cover",
};

/* ORDER mouse_map: by child number */
// clang-format off
constexpr const char* kMorvaltineAreas[] = {
    "com1_transfer", "power_switch",   "nav1_transfer",  "com2_transfer",  "nav2_transfer",
    "dme1",          "knt1",           "dme2",           "knt2",           "com1_whole_inc",
    "com1_whole_dec", "com1_fract_inc", "com1_fract_dec", "com2_whole_inc", "com2_whole_dec",
    "com2_fract_inc", "com2_fract_dec", "nav1_whole_inc", "nav1_whole_dec", "nav1_fract_inc",
    "nav1_fract_dec", "nav2_whole_inc", "nav2_whole_dec", "nav2_fract_inc", "nav2_fract_dec",
    "centre_button",
};
// clang-format on

const GaugeNames kKnownGauges[] = {
    {"Morvaltine", kMorvaltineElements, kMorvaltineAreas, "power_cover", 0},
};

// Turns a number counted from 1 into a table entry. The test against 1 comes before the cast,
// since a negative number cast to size_t would become huge. With the 24 Morvaltine elements, 24
// gives "power_cover", while 0 and 25 give an empty text, not null.
const char* nth(std::span<const char* const> names, int number) {
  if (number < 1 || static_cast<size_t>(number) > names.size()) return "";
  return names[static_cast<size_t>(number) - 1];
}

}  // namespace

// The match is exact, including case. The pointer leads into a static table, so it stays valid and
// is not to be freed.
const GaugeNames* gauge_names(std::string_view gauge) {
  for (const GaugeNames& g : kKnownGauges)
    if (g.gauge == gauge) return &g;
  return nullptr;
}

// The result views the caller's own text, so it lives no longer than that text does.
std::string_view named_if_elements_fit(std::string_view gauge, size_t count) {
  const GaugeNames* names = gauge_names(gauge);
  return names != nullptr && names->elements.size() == count ? gauge : std::string_view();
}

std::string_view named_if_areas_fit(std::string_view gauge, size_t count) {
  const GaugeNames* names = gauge_names(gauge);
  return names != nullptr && names->areas.size() == count ? gauge : std::string_view();
}

const char* element_name(std::string_view gauge, int index) {
  const GaugeNames* names = gauge_names(gauge);
  return names != nullptr ? nth(names->elements, index) : "";
}

// A count that does not fit turns the gauge into a name no row carries, so the lookup ends in an
// empty text. "Morvaltine" with 23 elements gets no names, even for element 1.
const char* element_name(std::string_view gauge, size_t elements, int index) {
  return element_name(named_if_elements_fit(gauge, elements), index);
}

// Looks the number up without checking how many areas the gauge has; callers that need that check
// pass the gauge through named_if_areas_fit first.
const char* area_name(std::string_view gauge, int number) {
  const GaugeNames* names = gauge_names(gauge);
  return names != nullptr ? nth(names->areas, number) : "";
}

}  // namespace bench
