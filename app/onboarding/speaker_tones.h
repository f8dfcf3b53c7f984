// The speaker check's test sound: three tones (660, 880 and 1320 Hz, 0.25 s each at 24 kHz) with
// a short rise and fall, passed through 16-bit PCM as the model's speech is, and played by the
// voice bridge's audio thread on the speaker alone.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "app/shell/shell.h"

namespace zanvel::onboarding_actions {

inline constexpr int kToneRate = 24'000;
inline constexpr int kToneSamples = 6'000;

// The 18,000 samples after their trip through 16-bit PCM.
std::vector<float> speaker_test_samples();
// The same as 16-bit little-endian PCM bytes.
std::string speaker_test_pcm();

inline constexpr std::string_view kNoSpeaker = "No speaker was found.";

// Plays the sound when the voice bridge has started, on the speaker alone: kNoSpeaker when the
// speaker did not open, the audio thread's own text when it has stopped; nothing otherwise.
boost::asio::awaitable<std::optional<std::string>> play_speaker_test(shell::Shell& app);
// Opens the speaker as the test sound does but plays nothing: the same answers. For a playback
// elsewhere (the page's voice preview) that cannot tell a missing speaker itself.
boost::asio::awaitable<std::optional<std::string>> check_speaker(shell::Shell& app);

}  // namespace zanvel::onboarding_actions
