/*
** Another gauge's own picture, read from its file as data and never run: a module
** of our interface (its linkage, the gauge header named on the line, the first
** static image element and that element's bitmap resource), or an XML gauge in a
** cabinet or a folder (its first Image element's bitmap). Every offset is checked
** against the bytes before it is read. Pure: the caller reads the files.
*/
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/base/image.h"
#include "bench/base/result.h"

namespace bench::panelcfg {

/* A gauge file past this is no gauge; a cabinet is not inflated past it either. */
inline constexpr size_t kMaxGaugeFileBytes = size_t(64) << 20;

struct GaugePicture {
  std::optional<Rgba8Image> image; /* the gauge's own picture, at its own size */
  std::string from;                /* what it was read from: "BITMAP 0x1100", "needle.bmp" */
  std::string reason;              /* without a picture: why, as a clause */
  bool own() const { return image.has_value(); }
};

/* Other gauges' own pictures, by picture_key() of their File!Gauge. */
using GaugeImages = std::map<std::string, Rgba8Image>;

/* From the bytes of a 32-bit module: the gauge named `gauge` (case-blind) in its
   linkage, its first static image element's bitmap drawn at the element's
   position on a picture of that bitmap's size, pure black transparent. */
GaugePicture module_picture(std::span<const uint8_t> file, std::string_view gauge);

/* A gauge's files by name (case-blind), as a cabinet or a folder holds them: the
   bytes, or why not ("no such file" when there is none). */
using GaugeFiles = std::function<Result<std::vector<uint8_t>>(std::string_view name)>;

/* From an XML gauge: GAUGE.xml among `files`, its first Image element's Name, that
   bitmap from the same files; in the later form on a picture of the gauge's <Size>. */
GaugePicture xml_gauge_picture(const GaugeFiles& files, std::string_view gauge);

/* What the bench reads of a gauge's XML: the Name= of its first <Image> element,
   and in the later form (root <SimBase.Document>, the gauge a <SimGauge.Gauge>
   with <Size>W,H</Size>) the gauge's size, at which its picture is drawn. */
struct XmlGauge {
  std::string image;
  std::optional<std::pair<int, int>> size;
};
/* Or why not: the text is no gauge XML or has no image. UTF-8, a byte-order mark
   allowed. */
Result<XmlGauge> read_xml_gauge(std::string_view xml);
/* read_xml_gauge's image name alone */
Result<std::string> first_image_name(std::string_view xml);

/* A cabinet's bytes as GaugeFiles; what it holds is inflated on demand, at most
   kMaxGaugeFileBytes in all. Where the bench has no cabinet reader (the page
   without it), every name answers so. */
GaugeFiles cabinet_files(std::span<const uint8_t> cabinet);
bool cabinets_readable();
/* The cabinet opened once, its files read from it while they are kept: or why it
   cannot be read at all (what cabinet_unreadable() says, empty when it can). */
Result<GaugeFiles> open_cabinet(std::span<const uint8_t> cabinet);
std::string cabinet_unreadable(std::span<const uint8_t> cabinet);

}  // namespace bench::panelcfg
