/*
** PNG encoding and decoding through libpng's simplified interface, which keeps
** libpng's setjmp error handling out of our frames.
*/
#include "bench/render/png.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "bench/base/error.h"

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

void write_png(const std::string& path, const Rgba8Image& image) {
  std::vector<uint8_t> bytes = encode_png(image);
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
  if (!file) throw BenchError("cannot write " + path + ": " + std::strerror(errno));
  if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size())
    throw BenchError("cannot write " + path + ": " + std::strerror(errno));
  if (std::fclose(file.release()) != 0)
    throw BenchError("cannot write " + path + ": " + std::strerror(errno));
}

Rgba8Image decode_png(std::span<const uint8_t> bytes) {
  png_image header;
  std::memset(&header, 0, sizeof header);
  header.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&header, bytes.data(), bytes.size()))
    throw BenchError(std::string("PNG: not a readable PNG: ") + header.message);
  header.format = PNG_FORMAT_RGBA;
  if (header.width > 16384 || header.height > 16384) {
    png_image_free(&header);
    throw BenchError("PNG: picture too large to decode");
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
