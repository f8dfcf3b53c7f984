#include "audio/device/callbacks/sample_convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zanvel::audio {
namespace {

TEST(SampleConvert, DeviceSamplesToFloat) {
  EXPECT_EQ(SampleTraits<std::int16_t>::to_f32(-32768), -1.0f);
  EXPECT_EQ(SampleTraits<std::int16_t>::to_f32(16384), 0.5f);
  EXPECT_EQ(SampleTraits<Int24>::to_f32({-8388608}), -1.0f);
  EXPECT_EQ(SampleTraits<Int24>::to_f32({4194304}), 0.5f);
  EXPECT_EQ(SampleTraits<std::int32_t>::to_f32(std::numeric_limits<std::int32_t>::min()), -1.0f);
  EXPECT_EQ(SampleTraits<std::uint16_t>::to_f32(32768), 0.0f);
  EXPECT_EQ(SampleTraits<std::uint16_t>::to_f32(0), -1.0f);
  EXPECT_EQ(SampleTraits<double>::to_f32(0.25), 0.25f);
}

TEST(SampleConvert, FloatToDeviceSamplesClampsAndTruncates) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float x;
    std::int16_t i16;
    std::uint16_t u16;
    std::int32_t i24;
    std::int32_t i32;
  };
  for (Case c : {Case{0.0f, 0, 32768, 0, 0}, Case{1.0f, 32767, 65535, 8388607, std::numeric_limits<std::int32_t>::max()},
                 Case{-1.0f, -32768, 0, -8388608, std::numeric_limits<std::int32_t>::min()},
                 Case{2.0f, 32767, 65535, 8388607, std::numeric_limits<std::int32_t>::max()},
                 Case{-3.0f, -32768, 0, -8388608, std::numeric_limits<std::int32_t>::min()},
                 Case{0.50001f, 16384, 49152, 4194388, 1073763328},
                 Case{-0.50001f, -16384, 16384, -4194388, -1073763328}, Case{nan, 0, 32768, 0, 0}}) {
    EXPECT_EQ(SampleTraits<std::int16_t>::from_f32(c.x), c.i16) << c.x;
    EXPECT_EQ(SampleTraits<std::uint16_t>::from_f32(c.x), c.u16) << c.x;
    EXPECT_EQ(SampleTraits<Int24>::from_f32(c.x).value, c.i24) << c.x;
    EXPECT_EQ(SampleTraits<std::int32_t>::from_f32(c.x), c.i32) << c.x;
  }
  EXPECT_EQ(SampleTraits<double>::from_f32(0.125f), 0.125);
}

}  // namespace
}  // namespace zanvel::audio
