// The real host against a sound server: runs where PULSE_SERVER names one (scripts/with-audio.sh
// starts a private server whose default source is its null sink's monitor) and is skipped
// elsewhere.
#include "audio/portaudio/portaudio_host.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "audio/device/devices.h"

namespace zanvel::audio {
namespace {

using namespace std::chrono_literals;

// Once frames arrive (a sound server may take a couple of seconds to start an idle capture),
// plays a 440 Hz tone on `selection` for a second and returns the loudest raw frame's RMS.
double loudest_frame_while_playing(const device::DeviceSelection& selection, std::shared_ptr<PlatformHost> host) {
  auto devices = device::open_devices(std::move(host), selection);
  EXPECT_TRUE(devices) << devices.error().to_string();
  if (!devices) return 0.0;
  auto first = (*devices)->recv_frame_timeout(10s);
  EXPECT_TRUE(first && *first) << "no frame within 10 s";
  if (!first || !*first) return 0.0;
  std::vector<float> tone(24'000);
  for (std::size_t n = 0; n < tone.size(); ++n) tone[n] = 0.5f * std::sin(2.0f * 3.14159265f * 440.0f * n / 24'000.0f);
  EXPECT_EQ((*devices)->push_playback(tone), tone.size());
  double loudest = 0;
  int frames = 0;
  const auto until = std::chrono::steady_clock::now() + 1500ms;
  while (std::chrono::steady_clock::now() < until) {
    auto frame = (*devices)->recv_frame_timeout(50ms);
    EXPECT_TRUE(frame) << frame.error().to_string();
    if (!frame) break;
    if (!*frame) continue;
    ++frames;
    double energy = 0;
    for (float x : (*frame)->raw) energy += static_cast<double>(x) * x;
    loudest = std::max(loudest, std::sqrt(energy / kFrameSamples));
  }
  EXPECT_GT(frames, 100);  // 10 ms frames for 1.5 s, less the start
  return loudest;
}

class SystemHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("PULSE_SERVER") == nullptr) GTEST_SKIP() << "no sound server (PULSE_SERVER is unset)";
    auto made = system_host();
    ASSERT_TRUE(made) << made.error().to_string();
    host = *made;
  }
  std::shared_ptr<PlatformHost> host;
};

TEST_F(SystemHostTest, DefaultDevicesPlayAndDeliverFrames) {
  auto selection = device::default_selection(*host);
  ASSERT_TRUE(selection) << selection.error().to_string();
  ASSERT_TRUE(device::check_selection(*selection, "default", "default"));
  EXPECT_GT(loudest_frame_while_playing(*selection, host), 0.05);
}

TEST_F(SystemHostTest, LoopbackCaptureHearsThePlayback) {
  auto selection = device::loopback_selection(*host);
  ASSERT_TRUE(selection) << selection.error().to_string();
  EXPECT_TRUE(selection->capture_output);
  EXPECT_GT(loudest_frame_while_playing(*selection, host), 0.05);
}

}  // namespace
}  // namespace zanvel::audio
