#include "audio/device/callbacks/input_handler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/device/callbacks/fake_clock_for_tests.h"

namespace zanvel::audio {
namespace {

struct InputFixture {
  InputFixture(std::uint32_t rate, std::uint16_t channels, std::size_t capacity = 100) {
    auto [tx, rx] = make_queue<CaptureFrame>(capacity);
    receiver.emplace(std::move(rx));
    handler.emplace(rate, channels, std::move(tx), clock, 0);
  }

  std::vector<CaptureFrame> drain() {
    std::vector<CaptureFrame> frames;
    while (auto frame = receiver->try_recv()) frames.push_back(*frame);
    return frames;
  }

  FakeClock clock;
  std::optional<QueueReceiver<CaptureFrame>> receiver;
  std::optional<InputHandler> handler;
};

// Capture instant = callback instant, so the index is the clock's time in 16 kHz periods.
BufferInstants at(std::int64_t) { return {0, 0}; }

TEST(InputHandler, StereoAt48kTakesEveryThirdFilteredFirstChannelSample) {
  InputFixture fixture(48000, 2);
  std::vector<float> buffer(480 * 2);
  for (std::size_t f = 0; f < 480; ++f) {
    buffer[2 * f] = std::sin(static_cast<float>(f) * 0.05f);
    buffer[2 * f + 1] = 0.9f;  // the second channel is never read
  }
  fixture.handler->on_buffer(buffer.data(), buffer.size(), at(0));
  // The first sample unchanged, then one for every third: 480 device frames make one frame.
  std::vector<CaptureFrame> frames = fixture.drain();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].start, 0);
  const float alpha = 1.0f - std::exp(-0.3f * 3.14159265f);
  float filtered = buffer[0];
  EXPECT_EQ(frames[0].samples[0], buffer[0]);
  for (std::size_t f = 1; f < 480; ++f) {
    filtered += alpha * (buffer[2 * f] - filtered);
    if (f % 3 == 0) {
      EXPECT_NEAR(frames[0].samples[f / 3], filtered, 1e-5) << f;
    }
  }
}

TEST(InputHandler, MonoAt16kPassesSamplesThroughInFramesOf160) {
  InputFixture fixture(16000, 1);
  std::vector<std::int16_t> buffer(400);
  for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<std::int16_t>(i * 10);
  fixture.clock.now = 62'500 * 1000;  // index 1000
  fixture.handler->on_buffer(buffer.data(), buffer.size(), at(0));
  std::vector<CaptureFrame> frames = fixture.drain();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].start, 1000);
  EXPECT_EQ(frames[1].start, 1160);
  EXPECT_EQ(frames[1].samples[159], 3190.0f / 32768.0f);
}

// A buffer whose clock index lies 1599 samples from the expected one continues the running
// index and its partial frame; at 1600 the index jumps and the partial frame is dropped.
TEST(InputHandler, ContinuityHoldsBelowOneHundredMilliseconds) {
  for (std::int64_t offset : {1599, 1600}) {
    InputFixture fixture(16000, 1);
    std::vector<float> buffer(100, 0.5f);
    fixture.handler->on_buffer(buffer.data(), buffer.size(), at(0));  // indices 0..99, partial
    fixture.clock.now = (100 + offset) * 62'500;
    fixture.handler->on_buffer(buffer.data(), buffer.size(), at(0));
    std::vector<CaptureFrame> frames = fixture.drain();
    if (offset == 1599) {
      ASSERT_EQ(frames.size(), 1u);
      EXPECT_EQ(frames[0].start, 0);
    } else {
      EXPECT_TRUE(frames.empty());  // 100 fresh samples from 1700, no frame yet
      fixture.handler->on_buffer(buffer.data(), 60, at(0));
      frames = fixture.drain();
      ASSERT_EQ(frames.size(), 1u);
      EXPECT_EQ(frames[0].start, 1700);
    }
  }
}

TEST(InputHandler, AFullCaptureQueueDropsTheNewFrameAndShortBuffersAreIgnored) {
  InputFixture fixture(16000, 2, 1);
  std::vector<float> buffer(2 * 320, 0.1f);
  fixture.handler->on_buffer(buffer.data(), 1, at(0));  // less than one device frame
  fixture.handler->on_buffer(buffer.data(), buffer.size(), at(0));
  std::vector<CaptureFrame> frames = fixture.drain();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].start, 0);
}

}  // namespace
}  // namespace zanvel::audio
