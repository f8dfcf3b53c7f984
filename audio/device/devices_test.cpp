#include "audio/device/devices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <limits>
#include <vector>

#include "audio/simulated/simulated_host.h"

namespace zanvel::audio::device {
namespace {

using namespace std::chrono_literals;

SimulatedDeviceSpec microphone(StreamConfig config = {16000, 1, SampleFormat::I16}) {
  return {"mic", DataFlow::Capture, config, {}, {}, {}, {}};
}
SimulatedDeviceSpec speaker(StreamConfig config = {48000, 2, SampleFormat::F32}) {
  return {"speaker", DataFlow::Render, config, {}, {}, {}, {}};
}

struct HostFixture {
  HostFixture(SimulatedDeviceSpec input_spec = microphone(), SimulatedDeviceSpec output_spec = speaker()) {
    input = host->add_device(std::move(input_spec));
    output = host->add_device(std::move(output_spec));
    host->set_default_input(input);
    host->set_default_output(output);
  }

  std::expected<std::unique_ptr<AudioDevices>, AudioError> open(EchoCancellerFactory factory = make_aec3_canceller) {
    return open_devices(host, {input, output, false}, std::move(factory));
  }

  std::shared_ptr<SimulatedHost> host = std::make_shared<SimulatedHost>();
  std::shared_ptr<PlatformDevice> input;
  std::shared_ptr<PlatformDevice> output;
};

// A canceller that copies the microphone, or fails with `fail_code` from its `fail_at`th frame.
class ScriptedCanceller final : public EchoCanceller {
 public:
  ScriptedCanceller(int fail_at, std::int32_t fail_code, float write = std::numeric_limits<float>::quiet_NaN(),
                    std::promise<void>* destroyed = nullptr)
      : fail_at_(fail_at), fail_code_(fail_code), write_(write), destroyed_(destroyed) {}
  ~ScriptedCanceller() override {
    if (destroyed_ != nullptr) destroyed_->set_value();
  }
  std::int32_t process(const float*, const float* capture, float* output) override {
    if (++calls_ == fail_at_) return fail_code_;
    for (std::size_t i = 0; i < kFrameSamples; ++i) output[i] = i == 0 ? write_ : capture[i];
    return 0;
  }

 private:
  int fail_at_;
  std::int32_t fail_code_;
  float write_;
  std::promise<void>* destroyed_;
  int calls_ = 0;
};

// Records every reference frame it is given beside the microphone frame it came with.
class RecordingCanceller final : public EchoCanceller {
 public:
  struct Pair {
    Frame reference;
    Frame microphone;
  };
  explicit RecordingCanceller(std::shared_ptr<std::vector<Pair>> pairs) : pairs_(std::move(pairs)) {}
  std::int32_t process(const float* render, const float* capture, float* output) override {
    Pair pair;
    std::copy_n(render, kFrameSamples, pair.reference.begin());
    std::copy_n(capture, kFrameSamples, pair.microphone.begin());
    std::copy_n(capture, kFrameSamples, output);
    pairs_->push_back(pair);
    return 0;
  }

 private:
  std::shared_ptr<std::vector<Pair>> pairs_;
};

TEST(Selection, DefaultAndLoopbackEndpoints) {
  HostFixture fixture;
  auto selection = default_selection(*fixture.host);
  ASSERT_TRUE(selection);
  EXPECT_EQ(selection->input, fixture.input);
  EXPECT_FALSE(selection->capture_output);
  auto loopback = loopback_selection(*fixture.host);
  ASSERT_TRUE(loopback);
  EXPECT_EQ(loopback->input, fixture.output);
  EXPECT_EQ(loopback->output, fixture.output);
  EXPECT_TRUE(loopback->capture_output);

  fixture.host->set_default_input(nullptr);
  EXPECT_EQ(default_selection(*fixture.host).error().to_string(), "no default input endpoint");
  fixture.host->set_default_input(fixture.input);
  fixture.host->set_default_output(nullptr);
  EXPECT_EQ(default_selection(*fixture.host).error().to_string(), "no default output endpoint");
  EXPECT_EQ(loopback_selection(*fixture.host).error().to_string(), "no default output endpoint");
}

TEST(Selection, CheckComparesBothIdentifiers) {
  HostFixture fixture;
  DeviceSelection selection{fixture.input, fixture.output, false};
  EXPECT_TRUE(check_selection(selection, "mic", "speaker"));
  EXPECT_EQ(check_selection(selection, "mic", "speakers").error().kind, AudioErrorKind::EndpointMismatch);
  EXPECT_EQ(check_selection(selection, "Mic", "speaker").error().to_string(),
            "default endpoints did not match the requested device IDs");
  SimulatedDeviceSpec unreadable = microphone();
  unreadable.id_error = PlatformError{PlatformErrorKind::DeviceNotAvailable, std::nullopt};
  HostFixture broken(unreadable);
  EXPECT_EQ(check_selection({broken.input, broken.output, false}, "mic", "speaker").error().to_string(),
            "audio stream: the requested device is no longer available");
}

TEST(OpenDevices, RefusesDevicesItCannotStream) {
  struct Case {
    SimulatedDeviceSpec input, output;
    bool loopback;
    std::string message;
  };
  SimulatedDeviceSpec build_fails = speaker();
  build_fails.build_error = PlatformError{PlatformErrorKind::BackendSpecific, "busy"};
  SimulatedDeviceSpec start_fails = microphone();
  start_fails.start_error = PlatformError{PlatformErrorKind::BackendSpecific, std::nullopt};
  SimulatedDeviceSpec format_unreadable = microphone();
  format_unreadable.config_error = PlatformError{PlatformErrorKind::InvalidArgument, std::nullopt};
  std::vector<Case> cases{
      {microphone(), microphone(), false, "audio stream: Device does not support output"},
      {speaker(), speaker(), false, "audio stream: Device does not support input"},
      {microphone(), speaker(), true, "audio stream: Device does not support output"},
      {microphone({16000, 1, SampleFormat::U8}), speaker(), false, "unsupported audio format u8"},
      {microphone(), speaker({48000, 2, SampleFormat::DsdU16}), false, "unsupported audio format dsdu16"},
      {microphone({0, 1, SampleFormat::I16}), speaker(), false,
       "invalid stream configuration with zero sample rate or channels"},
      {microphone(), speaker({48000, 0, SampleFormat::F32}), false,
       "invalid stream configuration with zero sample rate or channels"},
      {microphone(), build_fails, false, "audio stream: busy"},
      {start_fails, speaker(), false, "audio stream: an error occurred in the audio backend"},
      {format_unreadable, speaker(), false, "audio stream: an invalid argument was passed to the audio backend"},
  };
  for (Case& c : cases) {
    HostFixture fixture(c.input, c.output);
    auto devices = open_devices(fixture.host, {fixture.input, fixture.output, c.loopback});
    ASSERT_FALSE(devices) << c.message;
    EXPECT_EQ(devices.error().to_string(), c.message);
  }
  HostFixture fixture;
  auto no_canceller = fixture.open([] { return std::unique_ptr<EchoCanceller>(); });
  EXPECT_EQ(no_canceller.error().to_string(), "could not initialize the vendored AEC3 processor");
}

TEST(OpenDevices, PlaybackQueueTakesFourSecondsThenNothing) {
  HostFixture fixture;
  auto devices = fixture.open();
  ASSERT_TRUE(devices) << devices.error().to_string();
  std::vector<float> reply(100'000, 2.0f);
  EXPECT_EQ((*devices)->push_playback(reply), 96'000u);
  EXPECT_EQ((*devices)->push_playback(reply), 0u);
  // One buffer of 480 device frames at 48 kHz takes the first reply sample alone, then two
  // device frames for every further one.
  fixture.host->advance(5ms);
  EXPECT_EQ((*devices)->push_playback(reply), 241u);
  // Clamped to 1.0 on the way in.
  std::vector<float> played = fixture.host->played();
  ASSERT_FALSE(played.empty());
  EXPECT_FLOAT_EQ(played.back(), 1.0f);
}

TEST(OpenDevices, FramesFlowFromTheFirstInstantOnAndEchoIsPairedBySampleIndex) {
  HostFixture fixture(microphone({48000, 2, SampleFormat::I24}), speaker({44100, 1, SampleFormat::I16}));
  fixture.host->set_room({{40ms, 0.5f}});
  auto devices = fixture.open([] { return std::make_unique<ScriptedCanceller>(-1, 0, 0.0f); });
  ASSERT_TRUE(devices);
  std::vector<float> tone(24000);
  for (std::size_t n = 0; n < tone.size(); ++n) tone[n] = 0.5f * std::sin(static_cast<float>(n) * 0.2f);
  ASSERT_EQ((*devices)->push_playback(tone), tone.size());
  fixture.host->advance(500ms);
  int frames = 0;
  bool heard = false;
  while (auto frame = (*devices)->recv_frame_timeout(200ms)) {
    if (!*frame) break;
    ++frames;
    for (float x : (*frame)->raw) heard = heard || std::abs(x) > 0.1f;
  }
  EXPECT_GE(frames, 49);  // the first buffer's frame starts before the base: negative indices
  EXPECT_TRUE(heard);
}

TEST(OpenDevices, AWaitingStreamErrorComesFirstAndXrunsAreIgnored) {
  HostFixture fixture;
  auto devices = fixture.open();
  ASSERT_TRUE(devices);
  fixture.host->advance(50ms);
  fixture.host->raise_error(DataFlow::Render, {PlatformErrorKind::Xrun, std::nullopt});
  auto frame = (*devices)->recv_frame_timeout(1s);
  ASSERT_TRUE(frame);
  ASSERT_TRUE(*frame);
  fixture.host->raise_error(DataFlow::Capture, {PlatformErrorKind::DeviceNotAvailable, "unplugged"});
  fixture.host->raise_error(DataFlow::Render, {PlatformErrorKind::DeviceNotAvailable, "later"});
  auto error = (*devices)->recv_frame_timeout(1s);
  ASSERT_FALSE(error);
  EXPECT_EQ(error.error().to_string(), "audio stream: unplugged");
  // The later error was dropped while the first one waited; frames go on.
  auto next = (*devices)->recv_frame_timeout(1s);
  ASSERT_TRUE(next);
  EXPECT_TRUE(*next);
}

TEST(OpenDevices, AProcessingFailureComesAheadOfQueuedFramesThenTheWorkerHasStopped) {
  HostFixture fixture;
  std::promise<void> destroyed;
  auto devices = fixture.open([&] {
    return std::make_unique<ScriptedCanceller>(4, -11, std::numeric_limits<float>::quiet_NaN(), &destroyed);
  });
  ASSERT_TRUE(devices);
  fixture.host->advance(100ms);
  destroyed.get_future().wait();  // the worker destroys its canceller after posting the error
  auto first = (*devices)->recv_frame_timeout(1s);
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().to_string(), "AEC3 returned error -11");
  for (int i = 0; i < 3; ++i) {
    auto frame = (*devices)->recv_frame_timeout(1s);
    ASSERT_TRUE(frame && *frame) << i;
    // No non-finite sample leaves the worker.
    EXPECT_EQ((*frame)->cleaned[0], 0.0f);
  }
  for (int i = 0; i < 2; ++i) {
    auto stopped = (*devices)->recv_frame_timeout(1s);
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().to_string(), "audio worker has stopped");
  }
}

TEST(OpenDevices, RecvTimesOutWithoutFramesEvenForHugeTimeouts) {
  HostFixture fixture;
  auto devices = fixture.open();
  ASSERT_TRUE(devices);
  auto frame = (*devices)->recv_frame_timeout(5ms);
  ASSERT_TRUE(frame);
  EXPECT_FALSE(*frame);
  fixture.host->advance(10ms);
  auto unbounded = (*devices)->recv_frame_timeout(std::chrono::nanoseconds::max());
  ASSERT_TRUE(unbounded);
  EXPECT_TRUE(*unbounded);
}

// The simulated clock stands still until advanced: no frame before, then the first one.
TEST(OpenDevices, WaitCaptureStartedEndsOnTheFirstFrameTheDeadlineOrAnError) {
  HostFixture fixture;
  auto devices = fixture.open();
  ASSERT_TRUE(devices);
  auto before = wait_capture_started(**devices, std::chrono::steady_clock::now() + 60ms);
  ASSERT_TRUE(before);
  EXPECT_FALSE(*before);
  fixture.host->advance(10ms);
  auto started = wait_capture_started(**devices, std::chrono::steady_clock::now() + 10s);
  ASSERT_TRUE(started);
  EXPECT_TRUE(*started);
  fixture.host->raise_error(DataFlow::Capture, {PlatformErrorKind::DeviceNotAvailable, "unplugged"});
  auto failed = wait_capture_started(**devices, std::chrono::steady_clock::now() + 10s);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().to_string(), "audio stream: unplugged");
}

TEST(OpenDevices, DroppingStopsTheSoundAtOnce) {
  HostFixture fixture;
  auto devices = fixture.open();
  ASSERT_TRUE(devices);
  std::vector<float> reply(24000, 0.5f);
  ASSERT_EQ((*devices)->push_playback(reply), reply.size());
  fixture.host->advance(20ms);
  std::size_t played = fixture.host->played().size();
  devices->reset();
  fixture.host->advance(1s);
  EXPECT_EQ(fixture.host->played().size(), played);
}

TEST(OpenDevices, FlushDropsQueuedPlayback) {
  HostFixture fixture;
  auto devices = fixture.open();
  ASSERT_TRUE(devices);
  std::vector<float> reply(24000, 0.5f);
  ASSERT_EQ((*devices)->push_playback(reply), reply.size());
  fixture.host->advance(10ms);
  (*devices)->flush().store(true);
  fixture.host->advance(100ms);
  EXPECT_EQ(fixture.host->played().back(), 0.0f);
  EXPECT_EQ((*devices)->push_playback(reply), reply.size());
}

}  // namespace
}  // namespace zanvel::audio::device

namespace zanvel::audio::device {
namespace {

// A room that carries the speaker straight to the microphone: each microphone frame must be
// paired with exactly the reference the speaker recorded for the same 16 kHz indices, from the
// first frame on (whose indices are negative) and after silence (recorded as zeros).
TEST(OpenDevices, MicrophoneFramesArePairedWithTheSameInstantsOfPlayback) {
  struct Case {
    StreamConfig microphone, speaker;
    float tolerance;
  };
  for (Case c : {Case{{16000, 1, SampleFormat::F32}, {16000, 1, SampleFormat::F32}, 1e-6f},
                 Case{{48000, 2, SampleFormat::F32}, {48000, 2, SampleFormat::I32}, 1e-4f}}) {
    HostFixture fixture(microphone(c.microphone), speaker(c.speaker));
    fixture.host->set_room({{0ms, 1.0f}});
    auto pairs = std::make_shared<std::vector<RecordingCanceller::Pair>>();
    auto devices = fixture.open([pairs] { return std::make_unique<RecordingCanceller>(pairs); });
    ASSERT_TRUE(devices);
    fixture.host->advance(100ms);  // silence first
    std::vector<float> tone(4800);
    for (std::size_t n = 0; n < tone.size(); ++n) tone[n] = 0.6f * std::sin(static_cast<float>(n) * 0.05f);
    ASSERT_EQ((*devices)->push_playback(tone), tone.size());
    fixture.host->advance(300ms);
    int frames = 0;
    while (frames < 41) {
      auto frame = (*devices)->recv_frame_timeout(1s);
      ASSERT_TRUE(frame) << frame.error().to_string();
      ASSERT_TRUE(*frame) << frames;
      ++frames;
    }
    devices->reset();  // the worker has ended: the pairs are complete
    int loud = 0;
    for (const auto& pair : *pairs) {
      for (std::size_t i = 0; i < kFrameSamples; ++i) {
        ASSERT_NEAR(pair.reference[i], pair.microphone[i], c.tolerance) << i;
        loud += std::abs(pair.microphone[i]) > 0.3f;
      }
    }
    EXPECT_GT(loud, 1000);
  }
}

}  // namespace
}  // namespace zanvel::audio::device
