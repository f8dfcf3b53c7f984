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

TEST(F32ToPcm16, ClampsScalesAndRoundsHalvesAwayFromZero) {
  const float samples[] = {1.5f, -1.0f, 0.5f, -0.5f, 0.0f};
  const auto bytes = f32_to_pcm16(samples);
  ASSERT_EQ(bytes.size(), 10u);
  const std::vector<std::int16_t> expected = {32767, -32767, 16384, -16384, 0};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)), expected[i]) << i;
  }
}

}  // namespace
}  // namespace zanvel::audio
