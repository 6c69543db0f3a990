/*
** PNG encoding and decoding through libpng's simplified interface, which keeps
** libpng's setjmp error handling out of our frames.
*/
#include "bench/render/png.h"

#include <png.h>

#include <cstring>

#include "bench/base/error.h"
#include "bench/load/files.h"

namespace bench {

namespace {

void check_shape(const Rgba8Image& image) {
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4)
    throw BenchError("PNG: picture of " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                     " with " + std::to_string(image.rgba.size()) +
                     " bytes of pixels is not a valid RGBA picture");
}

png_image header_for(const Rgba8Image& image) {
  png_image header;
  std::memset(&header, 0, sizeof header);
  header.version = PNG_IMAGE_VERSION;
  header.width = static_cast<png_uint_32>(image.width);
  header.height = static_cast<png_uint_32>(image.height);
  header.format = PNG_FORMAT_RGBA;
  /* libpng's quicker filter and compression choice: a few per cent larger files
     in a fraction of the time, and still the same bytes every time. */
  header.flags = PNG_IMAGE_FLAG_FAST;
  return header;
}

/* The header read and checked: a PNG signature, a valid IHDR. */
png_image begin_read(std::span<const uint8_t> bytes) {
  png_image header;
  std::memset(&header, 0, sizeof header);
  header.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&header, bytes.data(), bytes.size()))
    throw BenchError(std::string("PNG: not a readable PNG: ") + header.message);
  return header;
}

}  // namespace

std::vector<uint8_t> encode_png(const Rgba8Image& image) {
  check_shape(image);
  png_image header = header_for(image);
  /* The worst case up front: one pass of compression instead of a measuring pass. */
  std::vector<uint8_t> out(PNG_IMAGE_PNG_SIZE_MAX(header));
  png_alloc_size_t size = out.size();
  if (!png_image_write_to_memory(&header, out.data(), &size, 0, image.rgba.data(), 0, nullptr)) {
    std::string why = header.message;
    png_image_free(&header);
    throw BenchError("PNG: encoding failed: " + why);
  }
  out.resize(size);
  return out;
}

void write_png(const std::string& path, const Rgba8Image& image) { replace_file(path, encode_png(image)); }

PngSize png_size(std::span<const uint8_t> bytes) {
  png_image header = begin_read(bytes);
  PngSize size{header.width, header.height};
  png_image_free(&header);
  return size;
}

Rgba8Image decode_png(std::span<const uint8_t> bytes, uint32_t max_side) {
  png_image header = begin_read(bytes);
  header.format = PNG_FORMAT_RGBA;
  if (header.width > max_side || header.height > max_side) {
    std::string size = std::to_string(header.width) + " x " + std::to_string(header.height);
    png_image_free(&header);
    throw BenchError("PNG: a picture of " + size + " pixels is too large to decode (at most " +
                     std::to_string(max_side) + " a side)");
  }
  Rgba8Image image;
  image.width = static_cast<int>(header.width);
  image.height = static_cast<int>(header.height);
  image.rgba.resize(PNG_IMAGE_SIZE(header));
  if (!png_image_finish_read(&header, nullptr, image.rgba.data(), 0, nullptr)) {
    std::string why = header.message;
    png_image_free(&header);
    throw BenchError("PNG: decoding failed: " + why);
  }
  return image;
}

}  // namespace bench
