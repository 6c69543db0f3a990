/*
** The bench's click: a WAV file a browser decodes, the same bytes every time.
*/
#include "bench/core/click_sound.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

uint32_t u32_at(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
int16_t sample(const std::vector<uint8_t>& b, size_t i) {
  return static_cast<int16_t>(b[44 + 2 * i] | b[45 + 2 * i] << 8);
}

}  // namespace

TEST(click_sound, is_a_25_ms_mono_16_bit_pcm_wav_at_22050_hz) {
  auto wav = bench::click_wav();
  ASSERT_EQ(wav.size(), 44u + 551u * 2u);
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  EXPECT_EQ(u32_at(wav, 4), 36u + 1102u);
  EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(u32_at(wav, 16), 16u);
  EXPECT_EQ(wav[20] | wav[21] << 8, 1); /* PCM */
  EXPECT_EQ(wav[22] | wav[23] << 8, 1); /* mono */
  EXPECT_EQ(u32_at(wav, 24), 22050u);
  EXPECT_EQ(u32_at(wav, 28), 44100u);
  EXPECT_EQ(wav[32] | wav[33] << 8, 2);
  EXPECT_EQ(wav[34] | wav[35] << 8, 16);
  EXPECT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
  EXPECT_EQ(u32_at(wav, 40), 1102u);
}

TEST(click_sound, starts_with_its_attack_and_dies_away) {
  auto wav = bench::click_wav();
  /* the first samples, worked out apart from this code from the noise, ring and envelope */
  EXPECT_EQ(sample(wav, 0), 3227);
  EXPECT_EQ(sample(wav, 1), 3550);
  EXPECT_EQ(sample(wav, 2), 16554);
  EXPECT_EQ(sample(wav, 3), 7135);
  for (size_t i = 540; i < 551; ++i) EXPECT_LT(std::abs(sample(wav, i)), 40) << i;
  EXPECT_EQ(bench::click_wav(), wav);
}
