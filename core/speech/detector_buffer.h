// How much audio the on-device voice-activity detector holds at once, and so the longest
// dictation the transcriber takes. Constants only.
#pragma once

#include <cstddef>

namespace zanvel::speech {

inline constexpr int kDetectorBufferSeconds = 35;
// The same at the recogniser's 16 kHz.
inline constexpr std::size_t kDetectorBufferSamples = static_cast<std::size_t>(kDetectorBufferSeconds) * 16000;

}  // namespace zanvel::speech
