// Measures the audio path on the simulated host. Echo: the echo return loss enhancement of the
// whole pipeline (output handler, a 48 kHz stereo room with echo paths of 40 and 120 ms, input
// handler, echo worker) beside the raw canceller on the same 16 kHz speech through the same room,
// in the same run; goal >= 20 dB and within 3 dB of the raw call. Latency: from a frame's
// completion in the input handler to its delivery by recv_frame_timeout, the host in real time
// at 48 kHz with 10 ms buffers; goal median <= 0.1 and 99th percentile <= 0.5 of one period.
// Usage: audio_path [LATENCY_SECONDS] (default 10). Exits 1 when a goal is missed.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <span>
#include <vector>

#include "audio/aec3/aec3.h"
#include "audio/device/callbacks/resampler.h"
#include "audio/device/devices.h"
#include "audio/pcm.h"
#include "audio/simulated/simulated_host.h"

namespace zanvel::embedded {
extern const std::span<const std::uint8_t> far_end_clip;
}  // namespace zanvel::embedded

namespace {

namespace aec3 = zanvel::aec3;
namespace audio = zanvel::audio;
namespace device = zanvel::audio::device;
using namespace std::chrono_literals;

constexpr std::chrono::nanoseconds kPeriod = 10ms;
constexpr int kEchoSeconds = 12;
constexpr int kConvergenceSeconds = 4;  // frames before this are processed, not measured
const std::vector<audio::RoomTap> kRoom{{40ms, 0.5f}, {120ms, 0.25f}};

audio::SimulatedDeviceSpec device_spec(const char* id, audio::DataFlow flow) {
  return {id, flow, {48'000, 2, audio::SampleFormat::F32}, {}, {}, {}, {}};
}

std::shared_ptr<audio::SimulatedHost> make_host() {
  auto host = std::make_shared<audio::SimulatedHost>(kPeriod);
  auto microphone = host->add_device(device_spec("mic", audio::DataFlow::Capture));
  auto speaker = host->add_device(device_spec("speaker", audio::DataFlow::Render));
  host->set_default_input(microphone);
  host->set_default_output(speaker);
  return host;
}

// Her voice: the far-end clip looped for `seconds` at 16 kHz.
std::vector<float> speech_16k(int seconds) {
  std::vector<float> clip = audio::pcm16_to_f32(zanvel::embedded::far_end_clip);
  std::vector<float> speech(static_cast<std::size_t>(seconds) * 16'000);
  for (std::size_t n = 0; n < speech.size(); ++n) speech[n] = clip[n % clip.size()];
  return speech;
}

std::vector<float> resample(const std::vector<float>& input, std::uint32_t from, std::uint32_t to) {
  audio::LinearResampler resampler(from, to);
  std::vector<float> out;
  for (float x : input) resampler.feed(x, [&](float y) { out.push_back(y); });
  return out;
}

double decibels(double signal, double residual) { return 10 * std::log10(signal / std::max(residual, 1e-12)); }

double pipeline_erle(const std::vector<float>& speech) {
  auto host = make_host();
  host->set_room(kRoom);
  auto selection = device::default_selection(*host);
  auto devices = device::open_devices(host, *selection);
  if (!devices) {
    fmt::print(stderr, "audio_path: {}\n", devices.error().to_string());
    std::exit(1);
  }
  const std::vector<float> reply = resample(speech, 16'000, 24'000);
  std::size_t queued = 0;
  double mic = 0, residual = 0;
  for (int frame = 0; frame < kEchoSeconds * 100; ++frame) {
    queued += (*devices)->push_playback(std::span(reply).subspan(queued)).value_or(0);
    host->advance(kPeriod);
    auto processed = (*devices)->recv_frame_timeout(1s);
    if (!processed || !*processed) {
      fmt::print(stderr, "audio_path: the pipeline delivered no frame\n");
      std::exit(1);
    }
    if (frame < kConvergenceSeconds * 100) continue;
    for (std::size_t i = 0; i < audio::kFrameSamples; ++i) {
      mic += static_cast<double>((*processed)->raw[i]) * (*processed)->raw[i];
      residual += static_cast<double>((*processed)->cleaned[i]) * (*processed)->cleaned[i];
    }
  }
  return decibels(mic, residual);
}

double raw_erle(const std::vector<float>& speech) {
  aec3::UniqueHandle canceller(aec3::create(16'000));
  double echo_energy = 0, residual = 0;
  std::array<float, 160> echo{}, out{};
  for (std::size_t frame = 0; frame < static_cast<std::size_t>(kEchoSeconds) * 100; ++frame) {
    for (std::size_t i = 0; i < 160; ++i) {
      std::size_t n = frame * 160 + i;
      echo[i] = 0;
      for (const audio::RoomTap& tap : kRoom) {
        auto delay = static_cast<std::size_t>(tap.delay.count() * 16 / 1'000'000);
        if (n >= delay) echo[i] += tap.gain * speech[n - delay];
      }
    }
    aec3::process(canceller.get(), &speech[frame * 160], echo.data(), out.data());
    if (frame < static_cast<std::size_t>(kConvergenceSeconds) * 100) continue;
    for (std::size_t i = 0; i < 160; ++i) {
      echo_energy += static_cast<double>(echo[i]) * echo[i];
      residual += static_cast<double>(out[i]) * out[i];
    }
  }
  return decibels(echo_energy, residual);
}

struct Latency {
  double median_periods;
  double p99_periods;
  std::size_t frames;
};

Latency delivery_latency(int seconds) {
  auto host = make_host();
  const std::size_t capacity = static_cast<std::size_t>(seconds) * 100 + 200;
  std::vector<std::int64_t> completed(capacity);
  std::atomic<std::size_t> completions{0};
  host->on_input_delivered([&](std::int64_t at) {
    std::size_t slot = completions.load(std::memory_order_relaxed);
    if (slot < capacity) completed[slot] = at;
    completions.store(slot + 1, std::memory_order_release);
  });
  auto selection = device::default_selection(*host);
  auto devices = device::open_devices(host, *selection);
  host->start_realtime();
  std::vector<double> latencies;
  // With 480 device frames a buffer, each input buffer completes exactly one capture frame.
  for (std::size_t received = 0; received < static_cast<std::size_t>(seconds) * 100; ++received) {
    auto frame = (*devices)->recv_frame_timeout(1s);
    std::int64_t delivered = host->now_ns();
    if (!frame || !*frame) break;
    if (received >= completions.load(std::memory_order_acquire) || received >= capacity) continue;
    latencies.push_back(static_cast<double>(delivered - completed[received]) / static_cast<double>(kPeriod.count()));
  }
  host->stop_realtime();
  std::sort(latencies.begin(), latencies.end());
  if (latencies.empty()) return {INFINITY, INFINITY, 0};
  return {latencies[latencies.size() / 2], latencies[latencies.size() * 99 / 100], latencies.size()};
}

}  // namespace

int main(int argc, char** argv) {
  const int latency_seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  const std::vector<float> speech = speech_16k(kEchoSeconds);
  const double pipeline = pipeline_erle(speech);
  const double raw = raw_erle(speech);
  const Latency latency = delivery_latency(latency_seconds);
  const bool echo_ok = pipeline >= 20 && pipeline >= raw - 3;
  const bool latency_ok = latency.median_periods <= 0.1 && latency.p99_periods <= 0.5;
  fmt::print("echo return loss enhancement after {} s: pipeline {:.2f} dB, raw canceller {:.2f} dB ({})\n",
             kConvergenceSeconds, pipeline, raw, echo_ok ? "goal met" : "GOAL MISSED");
  fmt::print("delivery latency over {} frames: median {:.4f}, 99th percentile {:.4f} of a 10 ms period ({})\n",
             latency.frames, latency.median_periods, latency.p99_periods, latency_ok ? "goal met" : "GOAL MISSED");
  return echo_ok && latency_ok ? 0 : 1;
}
