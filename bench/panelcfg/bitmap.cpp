/*
** Background bitmaps through stb_image, with the checks it leaves to its caller:
** a file shorter than its header says (stb reads missing bytes as zeros) and a
** size past what the bench draws.
*/
#include "bench/panelcfg/bitmap.h"

#include <cstdlib>
#include <memory>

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

uint32_t le(std::span<const uint8_t> b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + static_cast<size_t>(i)];
  return v;
}

/* The bytes an uncompressed bitmap's header promises; 0 where it cannot be told. */
uint64_t promised_bytes(std::span<const uint8_t> b) {
  constexpr size_t kFileHeader = 14;
  if (b.size() < kFileHeader + 16 || b[0] != 'B' || b[1] != 'M') return 0;
  const uint32_t offset = le(b, 10, 4), info = le(b, 14, 4);
  int64_t width = 0, height = 0;
  uint32_t bpp = 0, compression = 0;
  if (info == 12) {
    width = le(b, 18, 2);
    height = le(b, 20, 2);
    bpp = le(b, 24, 2);
  } else {
    if (b.size() < kFileHeader + 20) return 0;
    width = static_cast<int32_t>(le(b, 18, 4));
    height = static_cast<int32_t>(le(b, 22, 4));
    bpp = le(b, 28, 2);
    compression = le(b, 30, 4);
  }
  constexpr uint32_t kRgb = 0, kBitfields = 3;
  if ((compression != kRgb && compression != kBitfields) || width <= 0 || bpp == 0) return 0;
  const uint64_t stride = (static_cast<uint64_t>(width) * bpp + 31) / 32 * 4;
  return offset + stride * static_cast<uint64_t>(height < 0 ? -height : height);
}

bool check(std::span<const uint8_t> bytes, int& w, int& h, std::string* why) {
  auto fail = [&](std::string message) {
    if (why) *why = std::move(message);
    return false;
  };
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) return fail("too large");
  int channels = 0;
  if (!stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels))
    return fail(std::string("not a bitmap the bench reads (") + stbi_failure_reason() + ")");
  if (w > kMaxDesignUnits || h > kMaxDesignUnits)
    return fail(std::to_string(w) + " x " + std::to_string(h) + " is larger than " +
                std::to_string(kMaxDesignUnits) + " pixels a side");
  uint64_t promised = promised_bytes(bytes);
  if (promised > bytes.size())
    return fail("cut short: " + std::to_string(bytes.size()) + " bytes where its header asks for " +
                std::to_string(promised));
  return true;
}

}  // namespace

std::optional<std::pair<int, int>> bitmap_size(std::span<const uint8_t> bytes, std::string* why) {
  int w = 0, h = 0;
  if (!check(bytes, w, h, why)) return std::nullopt;
  return std::pair{w, h};
}

std::optional<Rgba8Image> decode_bitmap(std::span<const uint8_t> bytes, std::string* why) {
  int w = 0, h = 0, channels = 0;
  if (!check(bytes, w, h, why)) return std::nullopt;
  std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
      stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels, 3),
      stbi_image_free);
  if (!pixels) {
    if (why) *why = std::string("does not decode (") + stbi_failure_reason() + ")";
    return std::nullopt;
  }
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
