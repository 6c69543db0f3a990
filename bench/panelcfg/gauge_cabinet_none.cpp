/*
** Where the bench is built without a cabinet reader: every cabinet says so.
*/
#include "bench/panelcfg/gauge_picture.h"

namespace bench::panelcfg {

bool cabinets_readable() { return false; }

namespace {
constexpr const char* kNoReader = "cabinets are drawn by the command line's bench, not by this one";
}

GaugeFiles cabinet_files(std::span<const uint8_t>) {
  return [](std::string_view) -> Result<std::vector<uint8_t>> { return fail(std::string(kNoReader)); };
}

Result<GaugeFiles> open_cabinet(std::span<const uint8_t>) { return fail(std::string(kNoReader)); }

std::string cabinet_unreadable(std::span<const uint8_t>) { return kNoReader; }

}  // namespace bench::panelcfg
