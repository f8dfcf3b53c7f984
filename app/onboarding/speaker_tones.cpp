#include "app/onboarding/speaker_tones.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "app/voice_bridge/voice_bridge.h"

namespace zanvel::onboarding_actions {
namespace {

constexpr double kFrequencies[] = {660.0, 880.0, 1320.0};

std::int16_t to_pcm16(double sample) {
  const double scaled = std::round(std::clamp(sample, -1.0, 1.0) * 32767.0);
  return static_cast<std::int16_t>(std::clamp(scaled, -32768.0, 32767.0));
}

std::vector<std::int16_t> pcm16_tones() {
  std::vector<std::int16_t> values;
  values.reserve(3 * kToneSamples);
  for (double frequency : kFrequencies) {
    for (int k = 0; k < kToneSamples; ++k) {
      const double t = static_cast<double>(k) / kToneRate;
      const double envelope = std::min(1.0, 40.0 * t) * std::min(1.0, 12.0 * (0.25 - t));
      values.push_back(to_pcm16(0.3 * std::sin(2.0 * std::numbers::pi * frequency * t) * envelope));
    }
  }
  return values;
}

}  // namespace

std::vector<float> speaker_test_samples() {
  std::vector<float> samples;
  for (std::int16_t value : pcm16_tones()) samples.push_back(static_cast<float>(value) / 32768.0f);
  return samples;
}

std::string speaker_test_pcm() {
  std::string bytes;
  for (std::int16_t value : pcm16_tones()) {
    const auto bits = static_cast<std::uint16_t>(value);
    bytes.push_back(static_cast<char>(bits & 0xff));
    bytes.push_back(static_cast<char>(bits >> 8));
  }
  return bytes;
}

namespace {

boost::asio::awaitable<std::optional<std::string>> play_on_speaker(shell::Shell& app, std::string pcm) {
  auto voice = app.states().get<voice_bridge::VoiceState>();
  if (!voice || !voice->audio) co_return std::nullopt;
  std::optional<std::string> failed = co_await voice->audio->play_checked(std::move(pcm));
  if (failed && *failed != agent::kAudioThreadStopped) co_return std::string(kNoSpeaker);
  co_return failed;
}

}  // namespace

boost::asio::awaitable<std::optional<std::string>> play_speaker_test(shell::Shell& app) {
  return play_on_speaker(app, speaker_test_pcm());
}

boost::asio::awaitable<std::optional<std::string>> check_speaker(shell::Shell& app) { return play_on_speaker(app, {}); }

}  // namespace zanvel::onboarding_actions
