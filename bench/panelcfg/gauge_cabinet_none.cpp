/*
** Where the bench is built without a cabinet reader: every cabinet says so.
*/
#include "bench/panelcfg/gauge_picture.h"

namespace bench::panelcfg {

bool cabinets_readable() { return false; }

GaugeFiles cabinet_files(std::span<const uint8_t>) {
  return [](std::string_view, std::string* why) -> std::optional<std::vector<uint8_t>> {
    *why = "cabinets are drawn by the command line's bench, not by this one";
    return std::nullopt;
  };
}

}  // namespace bench::panelcfg
