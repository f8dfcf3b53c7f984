#include "core/speech/model_packs.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "core/home/home.h"

namespace zanvel::speech {

const std::array<SpeechModelPack, 3>& catalogue() {
  static const std::array<SpeechModelPack, 3> packs{{
      {"sherpa-onnx-nemo-parakeet-tdt-0.6b-v3-int8", "asr-models",
       "sherpa-onnx-nemo-parakeet-tdt-0.6b-v3-int8.tar.bz2",
       "1495e91b59d7fc53ddca91f3431758ec99f8fa253fdb0e1e851be0f72b14b0f9", 487'211'443},
      {"kokoro-en-v0_19", "tts-models", "kokoro-en-v0_19.tar.bz2",
       "912804855a04745fa77a30be545b3f9a5d15c4d66db00b88cbcd4921df605ac7", 319'625'534},
      {"", "asr-models", "silero_vad.onnx", "9e2449e1087496d8d4caba907f23e0bd3f78d91fa552479bb9c23ac09cbb1fd6",
       643'854},
  }};
  return packs;
}

const SpeechModelPack& recognizer_pack() { return catalogue()[0]; }
const SpeechModelPack& synthesizer_pack() { return catalogue()[1]; }
const SpeechModelPack& detector_pack() { return catalogue()[2]; }

std::optional<std::filesystem::path> default_model_cache() {
  std::optional<std::filesystem::path> base;
  if (const char* value = std::getenv("XDG_CACHE_HOME"); value && *value) {
    // Relative values are invalid by the XDG rules and ignored.
    if (std::filesystem::path path(value); path.is_absolute()) base = path;
  }
  if (!base) {
    auto home = home::user_home_dir();
    if (!home) return std::nullopt;
    base = *home / ".cache";
  }
  return *base / kModelCacheSubfolder;
}

PackSource release_pack_source() { return PackSource{.base_url = ZANVEL_SPEECH_RELEASE_URL}; }

std::expected<void, SpeechModelError> prepare_model_cache(const std::filesystem::path& cache) {
  const std::filesystem::path absolute = std::filesystem::absolute(cache);
  std::filesystem::path partial;
  for (const auto& part : absolute) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
      return std::unexpected(SpeechModelError::cache_io(
          std::error_code(errno, std::generic_category()).message() + " at \"" + partial.string() + "\""));
    }
  }
  std::error_code error;
  if (!std::filesystem::is_directory(absolute, error)) {
    return std::unexpected(SpeechModelError::cache_io("not a folder: \"" + absolute.string() + "\""));
  }
  if (::chmod(absolute.c_str(), 0700) != 0) {
    return std::unexpected(SpeechModelError::cache_io(
        std::error_code(errno, std::generic_category()).message() + " at \"" + absolute.string() + "\""));
  }
  return {};
}

}  // namespace zanvel::speech
