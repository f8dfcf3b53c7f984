#include "audio/device/callbacks/resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace zanvel::audio {
namespace {

std::vector<float> feed_all(LinearResampler& resampler, const std::vector<float>& input) {
  std::vector<float> out;
  for (float x : input) resampler.feed(x, [&](float y) { out.push_back(y); });
  return out;
}

TEST(LinearResampler, LowPassOnlyWhenTheRateFalls) {
  struct Case {
    std::uint32_t in, out;
    float alpha;
  };
  const float pi = 3.14159265f;
  for (Case c : {Case{24000, 48000, 1.0f}, Case{24000, 24000, 1.0f}, Case{24000, 16000, 1.0f - std::exp(-0.9f * pi * 16000 / 24000)},
                 Case{48000, 16000, 1.0f - std::exp(-0.3f * pi)}, Case{44100, 16000, 1.0f - std::exp(-0.9f * pi * 16000 / 44100)},
                 Case{16000, 16000, 1.0f}, Case{8000, 16000, 1.0f}}) {
    EXPECT_NEAR(LinearResampler(c.in, c.out).alpha(), c.alpha, 1e-6) << c.in << " -> " << c.out;
  }
}

TEST(LinearResampler, DoublingEmitsTheHalfAndTheWholeStep) {
  LinearResampler resampler(24000, 48000);
  // The first sample goes out unchanged, then two per input at 0.5 and 1.0 of the interval.
  EXPECT_EQ(feed_all(resampler, {1.0f, 3.0f, 5.0f}), (std::vector<float>{1.0f, 2.0f, 3.0f, 4.0f, 5.0f}));
}

TEST(LinearResampler, EqualRatesPassSamplesUnchanged) {
  LinearResampler resampler(16000, 16000);
  std::vector<float> input{0.1f, -0.7f, 0.33f, 1.0f, -1.0f};
  std::vector<float> out = feed_all(resampler, input);
  ASSERT_EQ(out.size(), input.size());
  for (std::size_t i = 0; i < input.size(); ++i) EXPECT_NEAR(out[i], input[i], 1e-7) << i;
}

TEST(LinearResampler, ThirdingEmitsOneForEveryThirdFilteredSample) {
  LinearResampler resampler(48000, 16000);
  std::vector<float> input(301);
  for (std::size_t i = 0; i < input.size(); ++i) input[i] = std::sin(static_cast<float>(i) * 0.01f);
  std::vector<float> out = feed_all(resampler, input);
  ASSERT_EQ(out.size(), 101u);  // the first, then one per three
  EXPECT_EQ(out[0], input[0]);
  float alpha = resampler.alpha(), filtered = input[0];
  for (std::size_t i = 1; i < input.size(); ++i) {
    filtered += alpha * (input[i] - filtered);
    if (i % 3 == 0) {
      EXPECT_NEAR(out[i / 3], filtered, 1e-6) << i;
    }
  }
}

}  // namespace
}  // namespace zanvel::audio
