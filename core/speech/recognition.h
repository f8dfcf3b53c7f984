// Recognition and synthesis over the engines of a LocalSpeech: samples go to the voice activity
// detector in windows of at most 512, each speech segment it finishes is transcribed at once, and
// text is spoken by the synthesiser at 24000 Hz. Blocking, CPU-heavy work: run it on a blocking
// worker. The engines are used by one thread at a time (the caller holds the holder's lock).
#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/json/describe.h"
#include "core/speech/engines.h"
#include "core/speech/speech_error.h"

namespace zanvel::speech {

inline constexpr std::size_t kDetectorWindow = 512;
inline constexpr int kRecognizerRate = 16000;

// The recogniser's JSON for one segment; only `text` is used further.
struct AsrSegmentResult {
  std::string text;
  std::vector<std::string> tokens;
  std::optional<std::vector<double>> timestamps;
  std::optional<std::vector<double>> durations;
};

constexpr auto describe_json(json::Tag<AsrSegmentResult>) {
  return json::record("AsrSegmentResult", json::field("text", &AsrSegmentResult::text),
                      json::field("tokens", &AsrSegmentResult::tokens),
                      json::field("timestamps", &AsrSegmentResult::timestamps),
                      json::field("durations", &AsrSegmentResult::durations));
}

struct SynthesizedSpeech {
  std::vector<float> samples;  // 24000 Hz, mono
  std::chrono::nanoseconds first_audio{};
};

// Feeds 16000 Hz mono samples (any number) to the detector and gives the texts of the segments
// they completed, in spoken order, untrimmed. On an error the texts of this call are lost and the
// detector keeps the rest of its state.
std::expected<std::vector<std::string>, SpeechModelError> asr_accept_samples(Recognizer& recognizer,
                                                                            VoiceDetector& vad,
                                                                            std::span<const float> samples);

// Ends the pending segment, transcribes what waits and resets the detector (also on an error).
std::expected<std::vector<std::string>, SpeechModelError> asr_flush(Recognizer& recognizer, VoiceDetector& vad);

// Transcribes every finished segment, appending the texts that are not blank.
std::expected<void, SpeechModelError> asr_decode_segments(Recognizer& recognizer, VoiceDetector& vad,
                                                          std::vector<std::string>& texts);

// Trims each text, drops the empty ones and joins the rest with one space.
std::string join_transcript(const std::vector<std::string>& texts);

// 24000 Hz to 16000 Hz: each group of three (a, b, c) becomes a and the mean of b and c; a last
// group of one or two samples is dropped.
std::vector<float> downsample_3_to_2(std::span<const float> samples);

// Speaks `text`; TtsInput when it is blank or holds a NUL, or the engine has no speaker.
std::expected<SynthesizedSpeech, SpeechModelError> kokoro_synthesize(Synthesizer& tts, const std::string& text);

}  // namespace zanvel::speech
