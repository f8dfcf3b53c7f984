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

}  // namespace
}  // namespace zanvel::audio
