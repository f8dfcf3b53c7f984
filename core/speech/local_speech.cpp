#include "core/speech/local_speech.h"

namespace zanvel::speech {

std::expected<LocalSpeech, SpeechModelError> load_local_speech(const std::filesystem::path& cache) {
  auto factory = sherpa_engine_factory();
  if (!factory) return std::unexpected(factory.error());
  return load_local_speech(cache, release_pack_source(), **factory);
}

std::expected<LocalSpeech, SpeechModelError> load_local_speech(const std::filesystem::path& cache,
                                                               const PackSource& source, EngineFactory& factory,
                                                               const std::array<SpeechModelPack, 3>& packs) {
  if (auto prepared = prepare_model_cache(cache); !prepared) return std::unexpected(prepared.error());
  auto recognizer_folder = ensure_pack(packs[0], cache, source);
  if (!recognizer_folder) return std::unexpected(recognizer_folder.error());
  auto synthesizer_folder = ensure_pack(packs[1], cache, source);
  if (!synthesizer_folder) return std::unexpected(synthesizer_folder.error());
  auto detector_model = ensure_pack(packs[2], cache, source);
  if (!detector_model) return std::unexpected(detector_model.error());

  auto recognizer = factory.recognizer(*recognizer_folder);
  if (!recognizer) return std::unexpected(recognizer.error());
  auto vad = factory.detector(*detector_model);
  if (!vad) return std::unexpected(vad.error());
  auto tts = factory.synthesizer(*synthesizer_folder);
  if (!tts) return std::unexpected(tts.error());
  if ((*tts)->sample_rate() != kSynthesizerRate) return std::unexpected(SpeechModelError::init(kSynthesizerInitName));
  return LocalSpeech(std::move(*recognizer), std::move(*vad), std::move(*tts));
}

}  // namespace zanvel::speech
