#include "audio/device/callbacks/output_handler.h"

#include <gtest/gtest.h>

#include <vector>

#include "audio/device/callbacks/fake_clock_for_tests.h"

namespace zanvel::audio {
namespace {

struct OutputFixture {
  explicit OutputFixture(std::uint32_t rate, std::uint16_t channels = 1) {
    auto [tx, rx] = make_queue<float>(96000);
    sender.emplace(std::move(tx));
    handler.emplace(rate, channels, std::move(rx), ring, flush, clock, 0);
  }

  void push(std::initializer_list<float> samples) {
    for (float x : samples) ASSERT_TRUE(sender->try_send(x));
  }

  FakeClock clock;
  std::shared_ptr<ReferenceRing> ring = std::make_shared<ReferenceRing>();
  std::shared_ptr<std::atomic<bool>> flush = std::make_shared<std::atomic<bool>>(false);
  std::optional<QueueSender<float>> sender;
  std::optional<OutputHandler> handler;
};

TEST(OutputHandler, WritesEveryChannelInTheDeviceFormat) {
  OutputFixture fixture(24000, 2);
  fixture.push({1.0f, -1.0f});
  std::vector<std::int16_t> buffer(6, 7);
  fixture.handler->on_buffer(buffer.data(), buffer.size(), {0, 0});
  EXPECT_EQ(buffer, (std::vector<std::int16_t>{32767, 32767, -32768, -32768, 0, 0}));

  OutputFixture unsigned_fixture(24000);
  std::vector<std::uint16_t> silence(4, 1);
  unsigned_fixture.handler->on_buffer(silence.data(), silence.size(), {0, 0});
  EXPECT_EQ(silence, (std::vector<std::uint16_t>(4, 32768)));
}

TEST(OutputHandler, RecordsThePlayedSignalAt16kWhereItWillBeHeard) {
  OutputFixture fixture(16000);
  std::vector<float> buffer(8);
  // Played 1 ms (16 periods) after the callback; the queue starts empty, so zeros first.
  fixture.handler->on_buffer(buffer.data(), 4, {0, 1'000'000});
  fixture.push({0.5f, 0.25f});
  fixture.handler->on_buffer(buffer.data(), 4, {0, 1'000'000});
  Frame reference = fixture.ring->reference_for(16);
  EXPECT_EQ(reference[0], 0.0f);
  EXPECT_EQ(reference[3], 0.0f);
  // 24 kHz to 16 kHz: the filtered reply goes into slots 20 onwards, each slot present.
  {
    std::lock_guard lock(fixture.ring->mutex());
    for (std::int64_t i = 16; i < 24; ++i) {
      EXPECT_TRUE(fixture.ring->slot(i).present) << i;
      EXPECT_EQ(fixture.ring->slot(i).index, i);
    }
    EXPECT_FALSE(fixture.ring->slot(24).present);
  }
  EXPECT_NE(reference[4], 0.0f);
}

TEST(OutputHandler, FlushDiscardsQueuedAndAlreadyResampledSamples) {
  OutputFixture fixture(48000);
  fixture.push({0.5f, 0.5f, 0.5f});
  std::vector<float> buffer(1);
  fixture.handler->on_buffer(buffer.data(), 1, {0, 0});  // resamples one reply sample into two
  EXPECT_EQ(buffer[0], 0.5f);
  fixture.flush->store(true);
  std::vector<float> after(6, 1.0f);
  fixture.handler->on_buffer(after.data(), after.size(), {0, 0});
  EXPECT_FALSE(fixture.flush->load());
  // The resampler keeps its state, so the filter falls from 0.5 towards the silence.
  for (float sample : after) EXPECT_LT(sample, 0.5f);
  EXPECT_EQ(after.back(), 0.0f);
  EXPECT_FALSE(fixture.sender->receiver_gone());
}

TEST(OutputHandler, PlaybackInstantNeverGoesBack) {
  OutputFixture fixture(16000);
  std::vector<float> buffer(16);
  fixture.handler->on_buffer(buffer.data(), 16, {0, 10'000'000});  // indices 160..175
  // An earlier playback instant is held at the last one; 176 continues the running index.
  fixture.handler->on_buffer(buffer.data(), 16, {0, 2'000'000});
  std::lock_guard lock(fixture.ring->mutex());
  EXPECT_EQ(fixture.ring->slot(191).index, 191);
  EXPECT_FALSE(fixture.ring->slot(192).present);
}

}  // namespace
}  // namespace zanvel::audio
