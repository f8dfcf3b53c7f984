// Talk-over: whether what the microphone hears while she speaks is the user talking over her or
// only her own voice leaking back. These are the pure steps: the listener's level windows over
// the microphone audio, and the comparison of the heard text with her reply. They hold no state
// of their own; a TalkOverState is used by one thread at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace zanvel::agent::talk_over {

inline constexpr std::size_t kWindowBytes = 128'000;       // 4 s of 16 kHz 16-bit PCM
inline constexpr std::size_t kEvaluationBytes = 16'000;    // 0.5 s
inline constexpr std::size_t kCheckBytes = 96'000;         // the last 3 s go to a check
inline constexpr float kLoudLevel = 0.06f;                 // a pending slice above it starts a check
inline constexpr std::size_t kNewWordsNeeded = 2;
inline constexpr std::size_t kReplyTailChars = 1000;
inline constexpr double kNewSpeechSimilarity = 0.55;

struct TalkOverState {
  std::vector<std::uint8_t> window;   // the most recent microphone audio, at most 4 s
  std::vector<std::uint8_t> pending;  // audio since the last evaluation
  bool last_check_was_new = false;
};

// Adds microphone PCM (16 kHz, 16-bit little-endian). Once half a second is pending it is
// evaluated and emptied: when its level is above 0.06, the last 3 s of the window come back as
// samples for a check; otherwise nothing.
std::optional<std::vector<float>> append_audio(TalkOverState& state, std::span<const std::uint8_t> bytes);

// True when `heard` holds at least two words absent from `reply` and differs enough from the
// last 1000 characters of it (similarity below 0.55).
bool is_new_speech(std::string_view heard, std::string_view reply);

// 1 - (the smallest edit distance between the normalised `a` and any stretch of the normalised
// `b`) / (the length of normalised `a`); 1.0 when `a` has no letter or digit. Normalised: the
// letters and digits only, fully lower-cased.
double text_similarity(std::string_view a, std::string_view b);

}  // namespace zanvel::agent::talk_over
