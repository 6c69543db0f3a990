/*
** libFuzzer target over other gauges' files read as data: the first byte says what
** the rest is (a module, a cabinet, a gauge's XML); every answer must be a picture
** of at most 4096 pixels a side or a reason, with no read outside the bytes.
*/
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "bench/panelcfg/gauge_picture.h"

namespace {

void check(const bench::panelcfg::GaugePicture& p) {
  if (p.own()
          ? p.image->width <= 0 || p.image->width > 4096 || p.image->height <= 0 || p.image->height > 4096 ||
                p.image->rgba.size() != size_t(p.image->width) * size_t(p.image->height) * 4
          : p.reason.empty()) {
    std::fprintf(stderr, "gauge_files_fuzz: neither a sound picture nor a reason\n");
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::span<const uint8_t> rest(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0: check(bench::panelcfg::module_picture(rest, "Clock")); break;
    case 1: check(bench::panelcfg::xml_gauge_picture(bench::panelcfg::cabinet_files(rest), "Clock")); break;
    default: {
      (void)bench::panelcfg::first_image_name({reinterpret_cast<const char*>(rest.data()), rest.size()});
      break;
    }
  }
  return 0;
}
