// The built-in voice previews: six short M4A clips compiled into the program, the lookup that
// answers a voice id with its clip as a data URL, and the reader of an M4A file's playing time
// and media bytes. Constant data and pure functions; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zanvel::onboarding {

struct VoicePreview {
  std::string_view id;
  std::string_view name;
  std::string_view label;
  std::string_view description;
  std::span<const std::uint8_t> clip;
};

std::span<const VoicePreview> voice_previews();

// The matching voice's clip as "data:audio/mp4;base64,..."; the id is trimmed and compared
// ignoring ASCII case. None when no voice matches.
std::optional<std::string> voice_preview_clip(std::string_view voice_id);

struct M4aSummary {
  double seconds = 0;
  std::uint64_t media_bytes = 0;
};

// The playing time (the movie header's) and the media data's size, or none when the bytes are no
// readable M4A file with both.
std::optional<M4aSummary> m4a_summary(std::span<const std::uint8_t> bytes);

}  // namespace zanvel::onboarding
