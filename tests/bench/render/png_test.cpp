/*
** PNG encoding: lossless and repeatable, and clear errors for what cannot be
** written or read.
*/
#include "bench/render/png.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "bench/base/error.h"

using bench::Rgba8Image;

namespace {

// Each channel follows its own formula, so a channel swap or a transposed picture shows up in a
// comparison. The casts to size_t keep the buffer size and offsets from being worked out in int.
Rgba8Image gradient(int w, int h) {
  Rgba8Image img{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = img.rgba.data() + (static_cast<size_t>(y) * w + x) * 4;
      p[0] = static_cast<uint8_t>(x * 7);
      p[1] = static_cast<uint8_t>(y * 13);
      p[2] = static_cast<uint8_t>(x ^ y);
      // Alpha reaches 0 on pixels that still have colour: x = 1, y = 85 gives 256 % 256 = 0 beside
      // 7, 81 and 84. An encoder that lost the colour of clear pixels would fail the round trip.
      p[3] = static_cast<uint8_t>((x + 3 * y) % 256);
    }
  return img;
}

}  // namespace

TEST(png, every_channel_and_alpha_survive_a_round_trip_and_encoding_repeats_exactly) {
  Rgba8Image img = gradient(418, 366);
  std::vector<uint8_t> bytes = bench::encode_png(img);
  // Stops the test before bytes[1] is read from a short result. A PNG opens with an eight-byte
  // signature whose second byte is 'P'.
  ASSERT_GT(bytes.size(), 8u);
  EXPECT_EQ(bytes[1], 'P');
  Rgba8Image back = bench::decode_png(bytes);
  EXPECT_EQ(back.width, 418);
  EXPECT_EQ(back.height, 366);
  EXPECT_EQ(back.rgba, img.rgba);
  EXPECT_EQ(bench::encode_png(img), bytes);
}

TEST(png, written_file_holds_the_encoded_bytes) {
  Rgba8Image img = gradient(5, 3);
  std::string path = testing::TempDir() + "/morvaltine_png_test.png";
  bench::write_png(path, img);
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, bench::encode_png(img));
}

TEST(png, bad_pictures_paths_and_bytes_give_clear_errors) {
  // A 4 x 4 picture needs 4 * 4 * 4 = 64 bytes, so 10 contradict its size.
  Rgba8Image wrong{4, 4, std::vector<uint8_t>(10)};
  EXPECT_THROW(bench::encode_png(wrong), bench::BenchError);
  EXPECT_THROW(bench::encode_png(Rgba8Image{}), bench::BenchError);
  try {
    bench::write_png("/nonexistent-dir/x.png", gradient(2, 2));
    FAIL() << "no error";
  } catch (const bench::BenchError& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent-dir/x.png"), std::string::npos);
  }
  std::vector<uint8_t> junk = {1, 2, 3, 4, 5};
  EXPECT_THROW(bench::decode_png(junk), bench::BenchError);
  std::vector<uint8_t> cut = bench::encode_png(gradient(20, 20));
  // Half the file still begins with the PNG signature, so it fails later in decoding than the junk
  // above can.
  cut.resize(cut.size() / 2);
  EXPECT_THROW(bench::decode_png(cut), bench::BenchError);
}
