#include "core/writer/dictation.h"

#include <fmt/format.h>

#include <chrono>
#include <exception>
#include <iostream>

#include "core/speech/local_speech.h"
#include "core/speech/model_packs.h"
#include "core/util/text.h"

namespace zanvel::writer {
namespace {

constexpr std::size_t kCheckSilence = 8192;  // 0.512 s at 16 kHz

std::shared_ptr<speech::SharedSpeech> load_at_first_use(std::filesystem::path cache) {
  return speech::SharedSpeech::empty([cache = std::move(cache)] { return speech::load_local_speech(cache); });
}

// The 16 kHz audio of the check sentence with the silence that lets the detector end it.
std::vector<float> check_audio(std::span<const float> spoken_24k) {
  std::vector<float> samples = dictation::downsample_3_to_2(spoken_24k);
  const std::size_t window = speech::kDetectorWindow;
  samples.resize((samples.size() + window - 1) / window * window + kCheckSilence, 0.0f);
  return samples;
}

}  // namespace

LazySpeechDictationTranscriber::LazySpeechDictationTranscriber(runtime::Runtime& runtime, std::filesystem::path cache)
    : LazySpeechDictationTranscriber(runtime, cache, load_at_first_use(cache)) {}

LazySpeechDictationTranscriber::LazySpeechDictationTranscriber(runtime::Runtime& runtime, std::filesystem::path cache,
                                                               std::shared_ptr<speech::SharedSpeech> speech)
    : runtime_(runtime), cache_(std::move(cache)), speech_(std::move(speech)) {}

std::string LazySpeechDictationTranscriber::debug_name() const {
  return fmt::format("LazySpeechDictationTranscriber {{ cache: \"{}\" }}", cache_.string());
}

boost::asio::awaitable<std::expected<std::string, WriterError>> LazySpeechDictationTranscriber::transcribe(
    std::vector<float> samples) {
  std::shared_ptr<speech::SharedSpeech> speech = speech_;
  auto job = [speech, samples = std::move(samples)] { return dictation::transcribe_locked(*speech, samples); };
  try {
    co_return co_await runtime_.spawn_blocking(std::move(job));
  } catch (const std::exception& error) {
    co_return std::unexpected(WriterError::speech(error.what()));
  }
}

namespace dictation {

std::expected<std::string, WriterError> transcribe_samples(speech::Recognizer& recognizer, speech::VoiceDetector& vad,
                                                           std::span<const float> samples) {
  auto closed = speech::asr_accept_samples(recognizer, vad, samples);
  // The detector keeps what it holds after a failed accept; the flush resets it either way.
  auto rest = speech::asr_flush(recognizer, vad);
  if (!closed) return std::unexpected(WriterError::speech(closed.error().message()));
  if (!rest) return std::unexpected(WriterError::speech(rest.error().message()));
  closed->insert(closed->end(), rest->begin(), rest->end());
  return speech::join_transcript(*closed);
}

std::expected<std::string, WriterError> transcribe_locked(speech::SharedSpeech& speech, std::span<const float> samples) {
  auto heard = speech.use([&](speech::LocalSpeech& engines) {
    return transcribe_samples(*engines.recognizer, *engines.vad, samples);
  });
  if (!heard) return std::unexpected(WriterError::speech(heard.error().message()));
  return std::move(*heard);
}

std::expected<bool, std::string> self_check(const std::filesystem::path& folder, const SpeechLoader& load,
                                            std::ostream& out) {
  if (auto missing = speech::models::missing_asr_model(folder)) {
    return std::unexpected(
        fmt::format("missing {}; pass an installed model-cache directory as the first argument", missing->string()));
  }
  auto engines = load(folder);
  if (!engines) return std::unexpected(engines.error().message());
  auto spoken = speech::kokoro_synthesize(*engines->tts, std::string(kCheckSentence));
  if (!spoken) return std::unexpected(spoken.error().message());
  const std::vector<float> samples = check_audio(spoken->samples);

  auto shared = speech::SharedSpeech::filled(std::move(*engines));
  const auto start = std::chrono::steady_clock::now();
  auto heard = transcribe_locked(*shared, samples);
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  if (!heard) return std::unexpected(heard.error().message());
  out << "Parakeet heard in " << std::max<std::int64_t>(0, elapsed.count()) << " ms: " << *heard << std::endl;
  return util::ascii_lower(*heard).find(kCheckWord) != std::string::npos;
}

std::expected<bool, std::string> self_check(const std::filesystem::path& folder) {
  const SpeechLoader load = [](const std::filesystem::path& cache) { return speech::load_local_speech(cache); };
  return self_check(folder, load, std::cout);
}

}  // namespace dictation

}  // namespace zanvel::writer
