#include "audio/pcm.h"

#include <gtest/gtest.h>

namespace zanvel::audio {
namespace {

TEST(Pcm16ToF32, ReadsLittleEndianSamplesAndIgnoresAnOddByte) {
  const std::uint8_t bytes[] = {0x00, 0x80, 0xFF, 0x7F, 0x01};
  EXPECT_EQ(pcm16_to_f32(bytes), (std::vector<float>{-1.0f, 32767.0f / 32768.0f}));
  const std::uint8_t three[] = {0x00, 0x40, 0x12};
  EXPECT_EQ(pcm16_to_f32(three), (std::vector<float>{0.5f}));
  EXPECT_TRUE(pcm16_to_f32({}).empty());
}

TEST(F32ToPcm16, ClampsScalesAndRoundsHalfAwayFromZero) {
  const float samples[] = {2.0f, -2.0f, 0.5f, -0.5f, 0.0f};
  // 0.5 x 32767 = 16383.5 rounds to 16384 (0x4000), -16383.5 to -16384 (0xC000).
  EXPECT_EQ(f32_to_pcm16(samples),
            (std::vector<std::uint8_t>{0xFF, 0x7F, 0x01, 0x80, 0x00, 0x40, 0x00, 0xC0, 0x00, 0x00}));
}

TEST(Pcm16Level, IsSixTimesTheRmsCappedAtOne) {
  const std::uint8_t quiet[] = {0x00, 0x08, 0x00, 0xF8};  // +-2048: RMS 1/16, level 0.375
  EXPECT_FLOAT_EQ(pcm16_level(quiet), 0.375f);
  const std::uint8_t loud[] = {0x00, 0x40};
  EXPECT_FLOAT_EQ(pcm16_level(loud), 1.0f);
  const std::uint8_t one_byte[] = {0x7F};
  EXPECT_FLOAT_EQ(pcm16_level(one_byte), 0.0f);
  const float samples[] = {0.0f, 0.0f};
  EXPECT_FLOAT_EQ(f32_level(samples), 0.0f);
}

}  // namespace
}  // namespace zanvel::audio
