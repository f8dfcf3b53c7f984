#include "core/selftest/audio_selftest.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <span>

#include "audio/aec3/aec3.h"
#include "audio/device/audio_error.h"
#include "audio/pcm.h"
#include "core/agent/talk_over.h"

namespace zanvel::embedded {
extern const std::span<const std::uint8_t> far_end_clip;
extern const std::span<const std::uint8_t> near_end_clip;
}  // namespace zanvel::embedded

namespace zanvel::selftest::audio {
namespace {

namespace talk_over = agent::talk_over;
using ::zanvel::audio::AudioError;

constexpr const char* kHeardText = "Stop, what is two plus two?";
constexpr const char* kReplyText =
    "Here is a longer answer, so the echo canceller can learn this room. I keep talking for several seconds, and "
    "the microphone should not hear me at all.";

constexpr std::size_t kFrames = 800;
constexpr std::size_t kFrame = 160;
constexpr std::size_t kEchoDelay = 960;       // 60 ms
constexpr float kEchoGain = 0.45f;
constexpr float kNearGain = 0.4f;
constexpr std::size_t kEchoWindowEnd = 80'000;  // the first 5 s
constexpr std::size_t kSpeechStart = 96'000;    // the last 2 s
constexpr std::size_t kListenerPiece = 3'200;   // 100 ms of PCM

struct Signals {
  std::vector<float> far;
  std::vector<float> near;

  float far_at(std::size_t n) const { return far[n % far.size()]; }
  float echo_at(std::size_t n) const { return n < kEchoDelay ? 0.0f : kEchoGain * far_at(n - kEchoDelay); }
  float near_at(std::size_t n) const {
    return n < kSpeechStart || n - kSpeechStart >= near.size() ? 0.0f : kNearGain * near[n - kSpeechStart];
  }
};

struct Sums {
  double echo = 0, residual = 0;  // echo window
  double xx = 0, yy = 0, xy = 0;  // speech window
};

void append_pcm(std::vector<std::uint8_t>& out, std::span<const float> samples) {
  for (float sample : samples) {
    auto value = static_cast<std::int16_t>(std::lround(std::clamp(sample, -1.0f, 1.0f) * 32767.0f));
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
  }
}

// Feeds `pcm` to a fresh listener in 100 ms pieces; `on_loud` sees each loud window and may end
// the feed by returning true.
template <class OnLoud>
void feed_listener(std::span<const std::uint8_t> pcm, OnLoud&& on_loud) {
  talk_over::TalkOverState state;
  for (std::size_t offset = 0; offset < pcm.size(); offset += kListenerPiece) {
    auto piece = pcm.subspan(offset, std::min(kListenerPiece, pcm.size() - offset));
    if (talk_over::append_audio(state, piece) && on_loud()) return;
  }
}

std::optional<std::string> check_listener(const std::vector<std::uint8_t>& echo_pcm,
                                          const std::vector<std::uint8_t>& speech_pcm) {
  int false_alarms = 0;
  feed_listener(echo_pcm, [&] { return ++false_alarms, false; });
  if (false_alarms > 0) return fmt::format("talk-over false alarm on echo-only audio: {} loud windows", false_alarms);
  bool previous_new = false, caught = false;
  feed_listener(speech_pcm, [&] {
    bool is_new = talk_over::is_new_speech(kHeardText, kReplyText);
    caught = is_new && previous_new;
    previous_new = is_new;
    return caught;
  });
  if (!caught) return "talk-over listener did not catch speech over playback";
  return std::nullopt;
}

std::optional<std::string> judge(const Sums& sums) {
  auto floor = [](double value) { return std::max(value, 1e-12); };
  double echo_db = 10 * std::log10(sums.echo / floor(sums.residual));
  double near_gain_db = 20 * std::log10(std::abs(sums.xy) / floor(sums.yy));
  double corr = sums.xy / floor(std::sqrt(sums.xx * sums.yy));
  if (std::isfinite(echo_db) && echo_db >= 20 && near_gain_db >= -6 && near_gain_db <= 3 && corr >= 0.7) {
    return std::nullopt;
  }
  return fmt::format("offline AEC failed: echo_db={:.2f} near_gain_db={:.2f} corr={:.3f}", echo_db, near_gain_db, corr);
}

}  // namespace

std::optional<DeviceIds> device_ids(const std::vector<std::string>& args) {
  std::optional<std::string> input, output;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--input" && args[i] != "--output") continue;
    if (i + 1 == args.size()) break;
    (args[i] == "--input" ? input : output) = args[i + 1];
    ++i;
  }
  if (!input || !output) return std::nullopt;
  return DeviceIds{*input, *output};
}

std::optional<std::string> run_offline() {
  const Signals signals{::zanvel::audio::pcm16_to_f32(embedded::far_end_clip),
                        ::zanvel::audio::pcm16_to_f32(embedded::near_end_clip)};
  // A: the real situation; B: the echo alone; C: the user alone while nothing plays.
  aec3::UniqueHandle a(aec3::create(16000)), b(aec3::create(16000)), c(aec3::create(16000));
  if (!a || !b || !c) return AudioError::aec_init().to_string();
  Sums sums;
  std::vector<std::uint8_t> echo_pcm, speech_pcm;
  std::array<float, kFrame> far{}, echo{}, near{}, mic{}, silence{}, out_a{}, out_b{}, out_c{};
  for (std::size_t frame = 0; frame < kFrames; ++frame) {
    const std::size_t first = frame * kFrame;
    for (std::size_t i = 0; i < kFrame; ++i) {
      far[i] = signals.far_at(first + i);
      echo[i] = signals.echo_at(first + i);
      near[i] = signals.near_at(first + i);
      mic[i] = echo[i] + near[i];
    }
    for (auto [handle, render, capture, out] : {std::tuple{a.get(), far.data(), mic.data(), out_a.data()},
                                               std::tuple{b.get(), far.data(), echo.data(), out_b.data()},
                                               std::tuple{c.get(), silence.data(), near.data(), out_c.data()}}) {
      if (std::int32_t code = aec3::process(handle, render, capture, out); code != 0) {
        return AudioError::aec_process(code).to_string();
      }
    }
    if (first < kEchoWindowEnd) {
      for (std::size_t i = 0; i < kFrame; ++i) {
        sums.echo += static_cast<double>(echo[i]) * echo[i];
        sums.residual += static_cast<double>(out_a[i]) * out_a[i];
      }
      append_pcm(echo_pcm, out_a);
    } else if (first >= kSpeechStart) {
      for (std::size_t i = 0; i < kFrame; ++i) {
        double x = static_cast<double>(out_a[i]) - out_b[i], y = out_c[i];
        sums.xx += x * x;
        sums.yy += y * y;
        sums.xy += x * y;
      }
      append_pcm(speech_pcm, out_a);
    }
  }
  if (auto failed = judge(sums)) return failed;
  return check_listener(echo_pcm, speech_pcm);
}

boost::asio::awaitable<bool> run(SelftestContext context) {
  if (auto reason = run_offline()) {
    std::fprintf(stderr, "audio selftest: %s\n", reason->c_str());
    co_return false;
  }
  if (auto ids = device_ids(context.args)) {
    if (auto reason = run_device_loop(*ids)) {
      std::fprintf(stderr, "audio selftest (virtual device): %s\n", reason->c_str());
      co_return false;
    }
  }
  co_return true;
}

}  // namespace zanvel::selftest::audio
