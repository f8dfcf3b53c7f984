// Loading the on-device engines: every pack of the catalogue made present in the model cache,
// then the recogniser, the detector and the synthesiser created from its files. Blocking (the
// first load downloads about 807 MB); run it on a blocking worker, never on the runtime's threads.
// Each call builds everything anew and keeps nothing.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>

#include "core/speech/engines.h"
#include "core/speech/model_packs.h"
#include "core/speech/speech_error.h"

namespace zanvel::speech {

// Creates one engine of each kind from the files of its pack.
class EngineFactory {
 public:
  virtual ~EngineFactory() = default;
  // `folder`: the recogniser's pack folder.
  virtual std::expected<std::unique_ptr<Recognizer>, SpeechModelError> recognizer(const std::filesystem::path& folder) = 0;
  // `model`: the detector's model file.
  virtual std::expected<std::unique_ptr<VoiceDetector>, SpeechModelError> detector(const std::filesystem::path& model) = 0;
  // `folder`: the synthesiser's pack folder.
  virtual std::expected<std::unique_ptr<Synthesizer>, SpeechModelError> synthesizer(const std::filesystem::path& folder) = 0;
};

// The engines of the sherpa-onnx library; Library when it cannot be opened.
std::expected<std::unique_ptr<EngineFactory>, SpeechModelError> sherpa_engine_factory();

inline constexpr int kSynthesizerRate = 24000;

// The packs from the published releases, the engines of the speech library.
std::expected<LocalSpeech, SpeechModelError> load_local_speech(const std::filesystem::path& cache);

// The same from `source` with `factory`'s engines and the given recogniser, synthesiser and
// detector packs. On failure the engines made so far are destroyed and the packs completed so far
// stay in the cache.
std::expected<LocalSpeech, SpeechModelError> load_local_speech(const std::filesystem::path& cache,
                                                               const PackSource& source, EngineFactory& factory,
                                                               const std::array<SpeechModelPack, 3>& packs = catalogue());

}  // namespace zanvel::speech
