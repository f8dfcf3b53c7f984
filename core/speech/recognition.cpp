#include "core/speech/recognition.h"

#include "core/files/unicode_text.h"
#include "core/json/record.h"

namespace zanvel::speech {
namespace {

bool is_blank(std::string_view text) { return files::trim_unicode(text).empty(); }

}  // namespace

std::expected<void, SpeechModelError> asr_decode_segments(Recognizer& recognizer, VoiceDetector& vad,
                                                          std::vector<std::string>& texts) {
  while (!vad.empty()) {
    auto segment = vad.front();
    if (!segment) return {};
    auto json = recognizer.decode(*segment, kRecognizerRate);
    vad.pop();
    if (!json) return std::unexpected(SpeechModelError::no_output(kRecognizerName));
    auto result = json::read_record<AsrSegmentResult>(*json);
    if (!result) return std::unexpected(SpeechModelError::no_output(kRecognizerName));
    if (!is_blank(result->text)) texts.push_back(std::move(result->text));
  }
  return {};
}

std::expected<std::vector<std::string>, SpeechModelError> asr_accept_samples(Recognizer& recognizer,
                                                                            VoiceDetector& vad,
                                                                            std::span<const float> samples) {
  std::vector<std::string> texts;
  while (!samples.empty()) {
    const auto chunk = samples.first(std::min(kDetectorWindow, samples.size()));
    vad.accept(chunk);
    if (auto decoded = asr_decode_segments(recognizer, vad, texts); !decoded) return std::unexpected(decoded.error());
    samples = samples.subspan(chunk.size());
  }
  return texts;
}

std::expected<std::vector<std::string>, SpeechModelError> asr_flush(Recognizer& recognizer, VoiceDetector& vad) {
  vad.flush();
  std::vector<std::string> texts;
  auto decoded = asr_decode_segments(recognizer, vad, texts);
  vad.reset();
  if (!decoded) return std::unexpected(decoded.error());
  return texts;
}

std::string join_transcript(const std::vector<std::string>& texts) {
  std::string joined;
  for (const auto& text : texts) {
    const std::string_view trimmed = files::trim_unicode(text);
    if (trimmed.empty()) continue;
    if (!joined.empty()) joined += ' ';
    joined += trimmed;
  }
  return joined;
}

std::vector<float> downsample_3_to_2(std::span<const float> samples) {
  std::vector<float> out;
  out.reserve(samples.size() / 3 * 2);
  for (std::size_t i = 0; i + 3 <= samples.size(); i += 3) {
    out.push_back(samples[i]);
    out.push_back(static_cast<float>((static_cast<double>(samples[i + 1]) + samples[i + 2]) / 2.0));
  }
  return out;
}

std::expected<SynthesizedSpeech, SpeechModelError> kokoro_synthesize(Synthesizer& tts, const std::string& text) {
  if (is_blank(text) || text.find('\0') != std::string::npos || tts.num_speakers() < 1) {
    return std::unexpected(SpeechModelError::tts_input());
  }
  const auto start = std::chrono::steady_clock::now();
  std::optional<std::chrono::nanoseconds> first_audio;
  auto samples = tts.generate(text, [&](std::size_t) {
    if (!first_audio) first_audio = std::chrono::steady_clock::now() - start;
  });
  if (!samples || samples->empty()) return std::unexpected(SpeechModelError::no_output(kSynthesizerName));
  return SynthesizedSpeech{std::move(*samples), first_audio.value_or(std::chrono::steady_clock::now() - start)};
}

}  // namespace zanvel::speech
