/*
** The names the bench gives the elements and mouse areas of the gauges it knows
** (Morvaltine), for its tables, JSON and the page; the generic core asks here.
*/
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace bench {

struct GaugeNames {
  std::string_view gauge;
  std::span<const char* const> elements; /* in drawing order */
  std::span<const char* const> areas;    /* the mouse table's children, in table order */
  /* the icon that covers the display while the gauge is off, and its dark image;
     null for a gauge without one */
  const char* cover = nullptr;
  int cover_dark = 0;
};

/* The names of the gauge called `gauge`, or none for a gauge the bench does not know. */
const GaugeNames* gauge_names(std::string_view gauge);

/* `gauge` where its `count` elements (or mouse areas) are as many as the known gauge
   of that name has, else "": a gauge that takes a known name but is laid out
   otherwise is given none of that gauge's names, which would not be its own. */
std::string_view named_if_elements_fit(std::string_view gauge, size_t count);
std::string_view named_if_areas_fit(std::string_view gauge, size_t count);

/* The name of element `index` (from 1) or mouse area `number` (from 1); "" where unknown. */
const char* element_name(std::string_view gauge, int index);
const char* area_name(std::string_view gauge, int number);
/* The same of a gauge of `elements` elements: "" where they do not fit the known gauge's. */
const char* element_name(std::string_view gauge, size_t elements, int index);

}  // namespace bench
