#include "audio/aec3/aec3.h"

#include <gtest/gtest.h>

#include <array>

namespace zanvel::aec3 {
namespace {

TEST(Aec3, CreatesOnlyForTheThreeRatesWithTenMillisecondFrames) {
  struct Case {
    std::int32_t rate;
    std::int32_t frame;  // 0: refused
  };
  for (Case c : {Case{8000, 0}, Case{22050, 0}, Case{44100, 0}, Case{0, 0}, Case{-16000, 0}, Case{16000, 160},
                 Case{32000, 320}, Case{48000, 480}}) {
    UniqueHandle handle(create(c.rate));
    if (c.frame == 0) {
      EXPECT_EQ(handle, nullptr) << c.rate;
    } else {
      ASSERT_NE(handle, nullptr) << c.rate;
      EXPECT_EQ(frame_length(handle.get()), c.frame);
    }
  }
}

TEST(Aec3, NullArgumentsGiveMinusFiveAndLeaveTheOutputUntouched) {
  UniqueHandle handle(create(16000));
  std::array<float, 160> render{}, capture{};
  std::array<float, 160> output;
  output.fill(0.25f);
  EXPECT_EQ(process(nullptr, render.data(), capture.data(), output.data()), kNullPointer);
  EXPECT_EQ(process(handle.get(), nullptr, capture.data(), output.data()), kNullPointer);
  EXPECT_EQ(process(handle.get(), render.data(), nullptr, output.data()), kNullPointer);
  EXPECT_EQ(process(handle.get(), render.data(), capture.data(), nullptr), kNullPointer);
  for (float sample : output) EXPECT_EQ(sample, 0.25f);
  destroy(nullptr);
}

}  // namespace
}  // namespace zanvel::aec3
