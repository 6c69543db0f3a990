/*
** Background bitmaps through stb_image, with the checks it leaves to its caller:
** a file shorter than its headers or its pixels (stb reads missing bytes as
** zeros), a size past what the bench draws, a top-down file's negative height,
** and a palette shorter than its indexes reach (stb leaves the missing entries
** unset).
*/
#include "bench/panelcfg/bitmap.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/panelcfg/panel_cfg.h"

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 4096
#include <stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace bench::panelcfg {

namespace {

constexpr size_t kFileHeader = 14;
constexpr uint32_t kOs2Header = 12;

uint32_t le(std::span<const uint8_t> b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + static_cast<size_t>(i)];
  return v;
}

void set_le32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

/* What a BMP's headers say, read only where the file holds them. */
struct Header {
  uint32_t offset = 0, info = 0, bpp = 0, compression = 0;
  int64_t width = 0, height = 0;
  uint64_t header_end = 0; /* the file header, the info header and any colour masks */
};

/* The header, or the bytes it needs when the file is shorter than that. */
std::optional<Header> read_header(std::span<const uint8_t> b, uint64_t& needs) {
  needs = kFileHeader + 4;
  if (b.size() < needs) return std::nullopt;
  Header h;
  h.offset = le(b, 10, 4);
  h.info = le(b, 14, 4);
  constexpr uint32_t kBitfields = 3, kCoreFields = 20;
  needs = kFileHeader + std::max(h.info, kOs2Header);
  if (h.info != kOs2Header) needs = std::max<uint64_t>(needs, kFileHeader + kCoreFields);
  if (b.size() < needs) return std::nullopt;
  if (h.info == kOs2Header) {
    h.width = le(b, 18, 2);
    h.height = le(b, 20, 2);
    h.bpp = le(b, 24, 2);
  } else {
    h.width = static_cast<int32_t>(le(b, 18, 4));
    h.height = static_cast<int32_t>(le(b, 22, 4));
    h.bpp = le(b, 28, 2);
    h.compression = le(b, 30, 4);
    /* a 40-byte header's colour masks follow it */
    if (h.info == 40 && h.compression == kBitfields) needs += 12;
  }
  h.header_end = needs;
  if (b.size() < needs) return std::nullopt;
  return h;
}

/* The bytes the headers promise: the headers themselves and, uncompressed, every
   row of pixels from the pixels' offset. */
uint64_t promised_bytes(std::span<const uint8_t> b) {
  if (b.size() < 2 || b[0] != 'B' || b[1] != 'M') return 0;
  uint64_t needs = 0;
  auto h = read_header(b, needs);
  if (!h) return needs;
  constexpr uint32_t kRgb = 0, kBitfields = 3;
  if ((h->compression != kRgb && h->compression != kBitfields) || h->width <= 0 || h->bpp == 0)
    return h->header_end;
  const uint64_t stride = (static_cast<uint64_t>(h->width) * h->bpp + 31) / 32 * 4;
  const uint64_t rows = static_cast<uint64_t>(h->height < 0 ? -h->height : h->height);
  return std::max(h->header_end, h->offset + stride * rows);
}

/* A palette bitmap whose palette has fewer entries than its indexes reach, given the
   missing entries as black: stb reads as many entries as fit before the pixels and
   leaves the others unset, so an index past them would show whatever memory held.
   The copy's palette is whole and its pixels start where stb then looks for them.
   Empty when the bytes need no change. */
std::vector<uint8_t> with_whole_palette(std::span<const uint8_t> b) {
  uint64_t needs = 0;
  auto h = read_header(b, needs);
  if (!h || (h->bpp != 1 && h->bpp != 4 && h->bpp != 8) || b.size() > INT32_MAX / 2) return {};
  const size_t entry = h->info == kOs2Header ? 3 : 4, palette_at = kFileHeader + h->info;
  /* stb counts an OS/2 palette as 12 bytes shorter than it is, and skips those */
  const size_t slack = h->info == kOs2Header ? 12 : 0;
  const size_t entries = size_t(1) << h->bpp, offset = h->offset;
  if (offset < palette_at || offset > b.size()) return {};
  const size_t stb_sees = offset >= palette_at + slack ? (offset - palette_at - slack) / entry : 0;
  if (stb_sees >= entries) return {};
  const size_t present = std::min(entries, (offset - palette_at) / entry);
  std::vector<uint8_t> out(b.begin(), b.begin() + static_cast<ptrdiff_t>(palette_at + present * entry));
  out.resize(palette_at + entries * entry + slack, 0);
  set_le32(out, 10, static_cast<uint32_t>(out.size()));
  out.insert(out.end(), b.begin() + static_cast<ptrdiff_t>(offset), b.end());
  return out;
}

}  // namespace

Result<std::pair<int, int>> bitmap_size(std::span<const uint8_t> bytes) {
  int w = 0, h = 0;
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) return fail("too large");
  int channels = 0;
  if (!stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels))
    return fail(std::string("not a bitmap the bench reads (") + stbi_failure_reason() + ")");
  /* a negative height is a top-down bitmap's */
  if (h < 0) h = h == INT_MIN ? INT_MAX : -h;
  if (w > kMaxDesignUnits || h > kMaxDesignUnits)
    return fail(std::to_string(w) + " x " + std::to_string(h) + " is larger than " +
                std::to_string(kMaxDesignUnits) + " pixels a side");
  uint64_t promised = promised_bytes(bytes);
  if (promised > bytes.size())
    return fail("cut short: " + std::to_string(bytes.size()) + " bytes where its header asks for " +
                std::to_string(promised));
  return std::pair{w, h};
}

Result<Rgba8Image> decode_bitmap(std::span<const uint8_t> bytes) {
  auto size = bitmap_size(bytes);
  if (!size) return fail(size.why());
  auto [w, h] = *size;
  int channels = 0;
  const std::vector<uint8_t> whole = with_whole_palette(bytes);
  if (!whole.empty()) bytes = whole;
  std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
      stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels, 3),
      stbi_image_free);
  if (!pixels) return fail(std::string("does not decode (") + stbi_failure_reason() + ")");
  Rgba8Image image;
  image.width = w;
  image.height = h;
  const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
  image.rgba.resize(count * 4);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t r = pixels.get()[3 * i], g = pixels.get()[3 * i + 1], b = pixels.get()[3 * i + 2];
    image.rgba[4 * i] = r;
    image.rgba[4 * i + 1] = g;
    image.rgba[4 * i + 2] = b;
    image.rgba[4 * i + 3] =
        (r | g | b) == 0 ? 0 : 255; /* the simulator shows the outside through pure black */
  }
  return image;
}

}  // namespace bench::panelcfg
