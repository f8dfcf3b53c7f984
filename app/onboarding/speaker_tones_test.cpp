// The speaker check's sound as the user hears it: played by the audio thread on a private sound
// server's null sink (scripts/with-audio.sh) and recorded back from its monitor with parec; each
// of the three tones stands out at its own frequency. Skipped where no sound server runs.
#include <cmath>
#include <thread>

#include <gtest/gtest.h>

#include "app/onboarding/sound_recorder_for_tests.h"
#include "app/onboarding/speaker_tones.h"
#include "core/agent/system_audio.h"
#include "core/util/test_scratch.h"

namespace zanvel::onboarding_actions {
namespace {

using namespace std::chrono_literals;

// Power of `frequency` in 16-bit samples at 24 kHz (Goertzel).
double power_at(const std::vector<std::int16_t>& samples, double frequency) {
  const double w = 2.0 * M_PI * frequency / kToneRate;
  const double coefficient = 2.0 * std::cos(w);
  double s1 = 0;
  double s2 = 0;
  for (std::int16_t sample : samples) {
    const double s0 = sample / 32768.0 + coefficient * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}

TEST(OnboardingSpeakerOnSoundServer, TheThreeTonesAreHeard) {
  if (std::getenv("PULSE_SERVER") == nullptr) GTEST_SKIP() << "no sound server (PULSE_SERVER is unset)";
  util::testing::ScratchDir folder;
  const auto recording = folder.write("heard.raw", "");
  auto recorded = [&] {
    std::error_code ignored;
    const auto size = std::filesystem::file_size(recording, ignored);
    return ignored ? std::uintmax_t{0} : size;
  };
  testing::SoundRecorder recorder(recording);
  ASSERT_TRUE(recorder.started());
  auto audio = agent::start_system_audio(agent::system_device_opener());
  ASSERT_TRUE(audio) << audio.error();
  // Each step has its own limit, so that a slow start on a loaded machine leaves the others theirs.
  auto wait_until = [](auto done, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  };
  // The recorder runs once its first bytes arrive.
  wait_until([&] { return recorded() > 0; }, 15s);
  audio->play(speaker_test_pcm());
  wait_until([&] { return !audio->is_playing(); }, 15s);
  EXPECT_FALSE(audio->is_playing());
  const auto played = recorded();
  wait_until([&] { return recorded() >= played + 24'000; }, 10s);
  recorder.stop();
  const auto samples = testing::read_samples(recording);
  ASSERT_GT(samples.size(), 18'000u);
  const double quiet = power_at(samples, 1000.0) + power_at(samples, 500.0) + 1e-9;
  for (double tone : {660.0, 880.0, 1320.0}) EXPECT_GT(power_at(samples, tone), 20 * quiet) << tone;
}

}  // namespace
}  // namespace zanvel::onboarding_actions
