// The device loop of the "audio" self-test: her voice through the default speaker, heard back
// echo-cancelled on the default microphone (a virtual loopback pair in CI).
#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <span>

#include "audio/device/devices.h"
#include "audio/pcm.h"
#include "audio/portaudio/portaudio_host.h"
#include "core/selftest/audio_selftest.h"

namespace zanvel::embedded {
extern const std::span<const std::uint8_t> far_end_clip;
}  // namespace zanvel::embedded

namespace zanvel::selftest::audio {
namespace {

namespace device = ::zanvel::audio::device;
using namespace std::chrono_literals;

constexpr std::size_t kPlaybackSamples = 128'000;  // 8 s at 16 kHz
constexpr int kTargetFrames = 200;
constexpr double kSpeechRms = 0.003;

// The far-end clip looped to 8 s at half amplitude, from 16 to 24 kHz: the first sample, then
// three for every two, at 2/3 and 4/3 of the way from the previous sample and at the sample.
std::vector<float> playback_signal() {
  std::vector<float> clip = ::zanvel::audio::pcm16_to_f32(embedded::far_end_clip);
  std::vector<float> input(kPlaybackSamples);
  for (std::size_t n = 0; n < input.size(); ++n) input[n] = 0.5f * clip[n % clip.size()];
  std::vector<float> output{input[0]};
  for (std::size_t k = 0; k + 2 < input.size(); k += 2) {
    output.push_back(input[k] + (input[k + 1] - input[k]) * (2.0f / 3.0f));
    output.push_back(input[k + 1] + (input[k + 2] - input[k + 1]) * (1.0f / 3.0f));
    output.push_back(input[k + 2]);
  }
  return output;
}

struct Count {
  int frames = 0;
  int speech_frames = 0;
  double energy = 0;
  bool started = false;
};

void count_frame(Count& count, std::span<const float> samples) {
  double energy = 0;
  for (float sample : samples) energy += static_cast<double>(sample) * sample;
  bool speech = std::sqrt(energy / static_cast<double>(samples.size())) > kSpeechRms;
  count.started = count.started || speech;
  if (!count.started) return;
  ++count.frames;
  count.energy += energy;
  if (speech) ++count.speech_frames;
}

}  // namespace

std::optional<std::string> run_device_loop(const DeviceIds& ids) {
  auto host = ::zanvel::audio::system_host();
  if (!host) return ::zanvel::audio::AudioError::stream(host.error()).to_string();
  auto selection = device::default_selection(**host);
  if (selection) selection = device::check_selection(std::move(*selection), ids.input, ids.output);
  if (!selection) return selection.error().to_string();
  auto devices = device::open_devices(*host, *selection);
  if (!devices) return devices.error().to_string();

  const std::vector<float> playback = playback_signal();
  std::size_t queued = 0;
  Count count;
  const auto deadline = std::chrono::steady_clock::now() + 15s;
  // The output starts first: playing before the capture runs would lose the signal's start.
  const auto running = device::wait_capture_started(**devices, deadline);
  if (!running) return running.error().to_string();
  if (!*running) return std::string("virtual audio capture never started");
  while (count.frames < kTargetFrames) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return fmt::format("virtual audio timed out at {}/{}", count.frames, kTargetFrames);
    }
    if (queued < playback.size()) {
      auto taken = (*devices)->push_playback(std::span(playback).subspan(queued));
      if (!taken) return taken.error().to_string();
      queued += *taken;
    }
    auto frame = (*devices)->recv_frame_timeout(50ms);
    if (!frame) return frame.error().to_string();
    if (*frame) count_frame(count, (*frame)->cleaned);
  }
  if (count.frames * 320 > 40'000 && count.energy > 1e-6 && count.speech_frames >= 10) return std::nullopt;
  return fmt::format("virtual capture signal too weak (speech_chunks={}, bytes={})", count.speech_frames,
                     count.frames * 320);
}

}  // namespace zanvel::selftest::audio
