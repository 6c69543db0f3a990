/*
** Golden pictures: comparison, the difference picture, and the files beside the golden.
*/
#include "bench/render/golden.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "bench/base/error.h"
#include "bench/render/png.h"

namespace bench {

namespace {

std::string size_text(const Rgba8Image& image) {
  return std::to_string(image.width) + " x " + std::to_string(image.height);
}

const uint8_t* pixel(const Rgba8Image& image, int x, int y) {
  if (x >= image.width || y >= image.height) return nullptr;
  return image.rgba.data() + (static_cast<size_t>(y) * static_cast<size_t>(image.width) + x) * 4;
}

bool same_pixel(const uint8_t* a, const uint8_t* b) { return a && b && std::memcmp(a, b, 4) == 0; }

/* The golden's bytes, or false when there is no such file. */
bool read_file(const std::string& file, std::vector<uint8_t>& bytes) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) throw BenchError("cannot read " + file);
  return true;
}

void replace_file(const std::string& file, const Rgba8Image& image) {
  std::string fresh = file + ".new";
  write_png(fresh, image);
  std::error_code ec;
  std::filesystem::rename(fresh, file, ec);
  if (ec) {
    std::filesystem::remove(fresh, ec);
    throw BenchError("cannot replace " + file + ": " + ec.message());
  }
}

}  // namespace

ImageDifference compare_images(const Rgba8Image& golden, const Rgba8Image& actual) {
  ImageDifference d;
  if (golden.width != actual.width || golden.height != actual.height) {
    d.same_size = false;
    return d;
  }
  for (int y = 0; y < actual.height; ++y)
    for (int x = 0; x < actual.width; ++x)
      if (!same_pixel(pixel(golden, x, y), pixel(actual, x, y)) && d.pixels++ == 0) {
        d.first_x = x;
        d.first_y = y;
      }
  return d;
}

Rgba8Image difference_image(const Rgba8Image& golden, const Rgba8Image& actual) {
  Rgba8Image out;
  out.width = std::max(golden.width, actual.width);
  out.height = std::max(golden.height, actual.height);
  out.rgba.assign(static_cast<size_t>(out.width) * static_cast<size_t>(out.height) * 4, 0);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) {
      const uint8_t* a = pixel(actual, x, y);
      uint8_t* o = out.rgba.data() + (static_cast<size_t>(y) * static_cast<size_t>(out.width) + x) * 4;
      if (!same_pixel(pixel(golden, x, y), a)) {
        o[0] = 255, o[1] = 0, o[2] = 0, o[3] = 255;
        continue;
      }
      /* a quarter of its grey, so that red stands out on any part of the panel */
      uint8_t grey = static_cast<uint8_t>((a[0] + a[1] + a[2]) / 12);
      o[0] = o[1] = o[2] = grey;
      o[3] = 255;
    }
  return out;
}

GoldenResult check_golden(const std::string& file, const Rgba8Image& actual, bool update) {
  GoldenResult r;
  std::vector<uint8_t> bytes;
  bool present = read_file(file, bytes);
  Rgba8Image golden;
  std::string unreadable;
  if (present) {
    try {
      golden = decode_png(bytes);
    } catch (const BenchError& e) {
      unreadable = e.what();
    }
  }
  if (present && unreadable.empty()) {
    ImageDifference d = compare_images(golden, actual);
    if (d.same_size && d.pixels == 0) {
      r.ok = true;
      return r;
    }
    if (!update) {
      std::string actual_file = file + ".actual.png", diff_file = file + ".diff.png";
      write_png(actual_file, actual);
      write_png(diff_file, difference_image(golden, actual));
      std::string wrote = "; wrote " + actual_file + " and " + diff_file;
      if (!d.same_size) {
        r.expected = "a picture of " + size_text(golden) + " pixels like " + file;
        r.actual = size_text(actual) + " pixels" + wrote;
      } else {
        r.expected = "the pixels of " + file;
        r.actual = std::to_string(d.pixels) + " pixel" + (d.pixels == 1 ? "" : "s") +
                   " differ, the first at (" + std::to_string(d.first_x) + ", " + std::to_string(d.first_y) +
                   ")" + wrote;
      }
      return r;
    }
  } else if (!update) {
    r.expected = "the golden picture " + file;
    r.actual = present ? unreadable + " (run with --update to write it)"
                       : "no such file (run with --update to write it)";
    return r;
  }
  replace_file(file, actual);
  r.ok = true;
  r.notes.push_back((present ? "updated golden " : "wrote golden ") + file);
  return r;
}

}  // namespace bench
