/*
** Golden pictures: comparison, the difference picture, and the files beside the golden.
*/
#include "bench/render/golden.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "bench/base/error.h"
#include "bench/load/files.h"
#include "bench/render/png.h"

namespace bench {

namespace {

std::string size_text(const Rgba8Image& image) {
  return std::to_string(image.width) + " x " + std::to_string(image.height);
}

// Null stands for a coordinate outside the picture, which lets difference_image walk the larger of
// two sizes without bounds checks of its own. Only the upper bounds are tested, so x and y must
// not be negative.
const uint8_t* pixel(const Rgba8Image& image, int x, int y) {
  if (x >= image.width || y >= image.height) return nullptr;
  return image.rgba.data() + (static_cast<size_t>(y) * static_cast<size_t>(image.width) + x) * 4;
}

// Two nulls count as different, so a corner that neither picture covers comes out red. The null
// test also guards difference_image, which reads the actual pixel's channels once this has
// returned true.
bool same_pixel(const uint8_t* a, const uint8_t* b) { return a && b && std::memcmp(a, b, 4) == 0; }

/* Writes one of the files a mismatch leaves; what went wrong, or empty. */
std::string leave_file(const std::string& file, const Rgba8Image& image) {
  try {
    write_png(file, image);
    return "";
  } catch (const BenchError& e) {
    return e.what();
  }
}

}  // namespace

// Pictures of different sizes return at once with pixels still 0, so a count of 0 means a match
// only together with same_size.
ImageDifference compare_images(const Rgba8Image& golden, const Rgba8Image& actual) {
  ImageDifference d;
  if (golden.width != actual.width || golden.height != actual.height) {
    d.same_size = false;
    return d;
  }
  for (int y = 0; y < actual.height; ++y)
    for (int x = 0; x < actual.width; ++x)
      if (!same_pixel(pixel(golden, x, y), pixel(actual, x, y)) && d.pixels++ == 0) {
        // The count is 0 only at the first difference, so later ones raise it but leave this
        // position alone.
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
      // The sum over 12 is the mean over 4: white, 765 in all, becomes 63.
      o[0] = o[1] = o[2] = grey;
      o[3] = 255;
    }
  return out;
}

GoldenResult check_golden(const std::string& file, const Rgba8Image& actual, bool update) {
  GoldenResult r;
  const std::string shown = printable(file);
  std::string why = not_a_regular_file(file);
  const bool present = why.empty();
  // A missing file is the one reason that goes on from here; any other throws, even when updating.
  if (!present && why != kNoSuchFile) throw BenchError("cannot read golden picture " + shown + ": " + why);
  // Stays empty as long as the golden can be used; any text sends control past the comparison, to
  // the failure report or the rewrite.
  std::string unreadable;
  Rgba8Image golden;
  if (present) {
    std::vector<uint8_t> bytes;
    {
      // The inner scope frees this string once its bytes are copied, before the picture is
      // decoded.
      std::string text = read_input_file(file, kMaxGoldenBytes, "golden picture");
      bytes.assign(text.begin(), text.end());
    }
    /* the size first, from the header: a picture that is not the frame's size is a
       mismatch, and one beyond any the bench draws is not decoded at all */
    PngSize size;
    try {
      size = png_size(bytes);
    } catch (const BenchError& e) {
      unreadable = e.what();
    }
    // A side of exactly 2048 still passes.
    if (unreadable.empty() && (size.width > kMaxGoldenSide || size.height > kMaxGoldenSide)) {
      if (!update)
        throw BenchError("golden picture " + shown + " declares " + std::to_string(size.width) + " x " +
                         std::to_string(size.height) + " pixels, more than the " +
                         std::to_string(kMaxGoldenSide) + " a side a golden may have");
      // Reached only when updating, so this text is never reported; it just has to be non-empty,
      // to skip the decoding result and lead to the rewrite.
      unreadable = "too large";
    } else if (unreadable.empty()) {
      try {
        // A sound header can precede damaged pixel data, so decoding has its own catch and the
        // damage becomes a failed check instead of an exception.
        golden = decode_png(bytes, kMaxGoldenSide);
      } catch (const BenchError& e) {
        unreadable = e.what();
      }
    }
  }
  if (present && unreadable.empty()) {
    ImageDifference d = compare_images(golden, actual);
    // A match returns here even when updating, so an unchanged golden is not rewritten and gets no
    // note.
    if (d.same_size && d.pixels == 0) {
      r.ok = true;
      return r;
    }
    if (!update) {
      std::string actual_file = file + ".actual.png", diff_file = file + ".diff.png";
      /* the mismatch is the finding; a folder that takes no files only shortens the report */
      std::string lost = leave_file(actual_file, actual);
      // The difference picture is tried only once the actual one is written, so lost holds the
      // first failure.
      if (lost.empty()) lost = leave_file(diff_file, difference_image(golden, actual));
      std::string wrote =
          lost.empty() ? "; wrote " + printable(actual_file) + " and " + printable(diff_file) : "; " + lost;
      if (!d.same_size) {
        r.expected = "a picture of " + size_text(golden) + " pixels like " + shown;
        r.actual = size_text(actual) + " pixels" + wrote;
      } else {
        r.expected = "the pixels of " + shown;
        r.actual = std::to_string(d.pixels) + " pixel" + (d.pixels == 1 ? "" : "s") +
                   " differ, the first at (" + std::to_string(d.first_x) + ", " + std::to_string(d.first_y) +
                   ")" + wrote;
      }
      return r;
    }
  } else if (!update) {
    r.expected = "the golden picture " + shown;
    r.actual = present ? unreadable + " (run with --update to write it)"
                       : "no such file (run with --update to write it)";
    return r;
  }
  // Only an update gets here, for a golden that is missing, unreadable or different. An exception
  // from the write leaves before ok is set.
  write_png(file, actual);
  r.ok = true;
  r.notes.push_back((present ? "updated golden " : "wrote golden ") + shown);
  return r;
}

}  // namespace bench
