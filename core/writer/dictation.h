// On-device dictation: the writer's production transcriber, which loads the local speech engines
// at its first use and keeps them for the life of the process, the transcription of 16 kHz
// samples into one line of text, and the self-check that speaks a sentence and hears it back.
// Transcriptions on one set of engines run one at a time, on the runtime's blocking pool; the
// transcriber is safe to call from any task.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/runtime/runtime.h"
#include "core/speech/engines.h"
#include "core/speech/recognition.h"
#include "core/speech/shared_speech.h"
#include "core/speech/speech_error.h"
#include "core/writer/ports.h"

namespace zanvel::writer {

class LazySpeechDictationTranscriber final : public DictationTranscriber {
 public:
  // Loads the engines from `cache` (fetching missing packs) at the first transcription.
  LazySpeechDictationTranscriber(runtime::Runtime& runtime, std::filesystem::path cache);
  // Over the engines that `speech` holds or loads.
  LazySpeechDictationTranscriber(runtime::Runtime& runtime, std::filesystem::path cache,
                                 std::shared_ptr<speech::SharedSpeech> speech);

  std::string debug_name() const override;
  // Copies the samples at once; the caller may reuse its buffer.
  boost::asio::awaitable<std::expected<std::string, WriterError>> transcribe(std::vector<float> samples) override;

 private:
  runtime::Runtime& runtime_;
  std::filesystem::path cache_;
  std::shared_ptr<speech::SharedSpeech> speech_;
};

namespace dictation {

using speech::downsample_3_to_2;

inline constexpr std::string_view kCheckSentence = "Please move the meeting to Thursday afternoon.";
inline constexpr std::string_view kCheckWord = "thursday";

// The texts of every speech segment of `samples` (16 kHz mono), trimmed, the blank ones dropped,
// joined by one space; empty when nothing was said. Blocking model work.
std::expected<std::string, WriterError> transcribe_samples(speech::Recognizer& recognizer, speech::VoiceDetector& vad,
                                                           std::span<const float> samples);

// The same on the engines of `speech`, holding its lock for the whole call.
std::expected<std::string, WriterError> transcribe_locked(speech::SharedSpeech& speech, std::span<const float> samples);

using SpeechLoader = std::function<std::expected<speech::LocalSpeech, speech::SpeechModelError>(const std::filesystem::path&)>;

// Speaks the check sentence with the engines loaded from `folder`, hears it back and writes
// "Parakeet heard in <ms> ms: <text>" to `out`. True when the transcript holds the check word in
// any case; the failing step's message otherwise. A folder missing a pack fails before any load.
std::expected<bool, std::string> self_check(const std::filesystem::path& folder, const SpeechLoader& load,
                                            std::ostream& out);
// With the published packs' engines, writing to standard output.
std::expected<bool, std::string> self_check(const std::filesystem::path& folder);

}  // namespace dictation

}  // namespace zanvel::writer
