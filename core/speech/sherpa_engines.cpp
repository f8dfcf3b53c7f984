// The engines of the sherpa-onnx library behind the speech port, with the configuration local
// speech runs: on the CPU, debug output off, every other setting at the library's default.
#include <cstring>

#include "core/speech/detector_buffer.h"
#include "core/speech/local_speech.h"
#include "core/speech/model_path.h"
#include "core/speech/sherpa_library.h"
#include "core/util/utf8.h"

namespace zanvel::speech {
namespace {

namespace fs = std::filesystem;

constexpr int kInputRate = 16000;

template <class Config>
Config zeroed() {
  Config config;
  std::memset(&config, 0, sizeof config);
  return config;
}

class SherpaRecognizer final : public Recognizer {
 public:
  SherpaRecognizer(const SherpaLibrary& lib, const sherpa::OfflineRecognizer* handle) : lib_(lib), handle_(handle) {}
  ~SherpaRecognizer() override { lib_.destroy_offline_recognizer(handle_); }

  std::optional<std::string> decode(std::span<const float> samples, int sample_rate) override {
    const sherpa::OfflineStream* stream = lib_.create_offline_stream(handle_);
    if (!stream) return std::nullopt;
    lib_.accept_waveform_offline(stream, sample_rate, samples.data(), static_cast<int32_t>(samples.size()));
    lib_.decode_offline_stream(handle_, stream);
    std::optional<std::string> json;
    if (const char* text = lib_.get_offline_stream_result_as_json(stream)) {
      json = util::utf8_lossy(text);
      lib_.destroy_offline_stream_result_json(text);
    }
    lib_.destroy_offline_stream(stream);
    return json;
  }

 private:
  const SherpaLibrary& lib_;
  const sherpa::OfflineRecognizer* handle_;
};

class SherpaDetector final : public VoiceDetector {
 public:
  SherpaDetector(const SherpaLibrary& lib, const sherpa::VoiceActivityDetector* handle) : lib_(lib), handle_(handle) {}
  ~SherpaDetector() override { lib_.destroy_voice_activity_detector(handle_); }

  void accept(std::span<const float> samples) override {
    lib_.vad_accept_waveform(handle_, samples.data(), static_cast<int32_t>(samples.size()));
  }
  bool empty() override { return lib_.vad_empty(handle_) != 0; }
  std::optional<std::vector<float>> front() override {
    const sherpa::SpeechSegment* segment = lib_.vad_front(handle_);
    if (!segment) return std::nullopt;
    std::vector<float> samples(segment->samples, segment->samples + std::max<int32_t>(segment->n, 0));
    lib_.destroy_speech_segment(segment);
    return samples;
  }
  void pop() override { lib_.vad_pop(handle_); }
  void flush() override { lib_.vad_flush(handle_); }
  void reset() override { lib_.vad_reset(handle_); }

 private:
  const SherpaLibrary& lib_;
  const sherpa::VoiceActivityDetector* handle_;
};

class SherpaSynthesizer final : public Synthesizer {
 public:
  SherpaSynthesizer(const SherpaLibrary& lib, const sherpa::OfflineTts* handle) : lib_(lib), handle_(handle) {}
  ~SherpaSynthesizer() override { lib_.destroy_offline_tts(handle_); }

  int sample_rate() override { return lib_.offline_tts_sample_rate(handle_); }
  int num_speakers() override { return lib_.offline_tts_num_speakers(handle_); }

  std::optional<std::vector<float>> generate(const std::string& text,
                                             const std::function<void(std::size_t)>& on_chunk) override {
    auto config = zeroed<sherpa::GenerationConfig>();
    config.silence_scale = 0.2f;
    config.speed = 1.0f;
    config.sid = 0;
    config.num_steps = 5;
    config.extra = "{}";
    const sherpa::GeneratedAudio* audio =
        lib_.offline_tts_generate_with_config(handle_, text.c_str(), &config, &on_progress,
                                              const_cast<std::function<void(std::size_t)>*>(&on_chunk));
    if (!audio) return std::nullopt;
    std::vector<float> samples;
    if (audio->samples && audio->n > 0) samples.assign(audio->samples, audio->samples + audio->n);
    lib_.destroy_generated_audio(audio);
    return samples;
  }

 private:
  static int32_t on_progress(const float*, int32_t n, float, void* arg) {
    if (n > 0) (*static_cast<std::function<void(std::size_t)>*>(arg))(static_cast<std::size_t>(n));
    return 1;
  }

  const SherpaLibrary& lib_;
  const sherpa::OfflineTts* handle_;
};

struct ModelPath {
  ModelPath(fs::path folder, std::string name, ModelEntry kind = ModelEntry::File)
      : folder(std::move(folder)), name(std::move(name)), kind(kind) {}

  fs::path folder;
  std::string name;
  ModelEntry kind;
  std::string path;  // converted, for the library
};

// Every path converted and checked, in order; the first failure.
template <class... Entries>
std::expected<void, SpeechModelError> convert_all(std::string_view engine, Entries&... entries) {
  std::expected<void, SpeechModelError> result;
  auto one = [&](auto& entry) {
    if (!result) return;
    auto converted = model_file(entry.folder, entry.name);
    if (!converted) {
      result = std::unexpected(converted.error());
      return;
    }
    entry.path = std::move(*converted);
  };
  (one(entries), ...);
  if (!result) return result;
  auto check = [&](auto& entry) {
    if (result) result = check_model_entry(entry.path, entry.kind, engine);
  };
  (check(entries), ...);
  return result;
}

class SherpaFactory final : public EngineFactory {
 public:
  explicit SherpaFactory(const SherpaLibrary& lib) : lib_(lib) {}

  std::expected<std::unique_ptr<Recognizer>, SpeechModelError> recognizer(const fs::path& folder) override {
    ModelPath encoder{folder, "encoder.int8.onnx"}, decoder{folder, "decoder.int8.onnx"},
        joiner{folder, "joiner.int8.onnx"}, tokens{folder, "tokens.txt"};
    if (auto ready = convert_all(kRecognizerName, encoder, decoder, joiner, tokens); !ready) {
      return std::unexpected(ready.error());
    }
    auto config = zeroed<sherpa::OfflineRecognizerConfig>();
    config.feat_config = {kInputRate, 80};
    config.model_config.transducer = {encoder.path.c_str(), decoder.path.c_str(), joiner.path.c_str()};
    config.model_config.tokens = tokens.path.c_str();
    config.model_config.num_threads = 4;
    config.model_config.provider = "cpu";
    config.model_config.model_type = "nemo_transducer";
    config.lm_config.scale = 1.0f;
    config.decoding_method = "greedy_search";
    config.max_active_paths = 4;
    const sherpa::OfflineRecognizer* handle = lib_.create_offline_recognizer(&config);
    if (!handle) return std::unexpected(SpeechModelError::init(kRecognizerName));
    return std::make_unique<SherpaRecognizer>(lib_, handle);
  }

  std::expected<std::unique_ptr<VoiceDetector>, SpeechModelError> detector(const fs::path& model) override {
    ModelPath file{model.parent_path(), model.filename().native()};
    if (auto ready = convert_all(kDetectorName, file); !ready) return std::unexpected(ready.error());
    auto config = zeroed<sherpa::VadModelConfig>();
    config.silero_vad = {file.path.c_str(), 0.5f, 0.55f, 0.12f, 512, 30.0f};
    config.sample_rate = kInputRate;
    config.num_threads = 1;
    config.provider = "cpu";
    const sherpa::VoiceActivityDetector* handle = lib_.create_voice_activity_detector(&config, static_cast<float>(kDetectorBufferSeconds));
    if (!handle) return std::unexpected(SpeechModelError::init(kDetectorName));
    return std::make_unique<SherpaDetector>(lib_, handle);
  }

  std::expected<std::unique_ptr<Synthesizer>, SpeechModelError> synthesizer(const fs::path& folder) override {
    ModelPath model{folder, "model.onnx"}, voices{folder, "voices.bin"}, tokens{folder, "tokens.txt"},
        data{folder, "espeak-ng-data", ModelEntry::Folder};
    if (auto ready = convert_all(kSynthesizerInitName, model, voices, tokens, data); !ready) {
      return std::unexpected(ready.error());
    }
    auto config = zeroed<sherpa::OfflineTtsConfig>();
    config.model.kokoro.model = model.path.c_str();
    config.model.kokoro.voices = voices.path.c_str();
    config.model.kokoro.tokens = tokens.path.c_str();
    config.model.kokoro.data_dir = data.path.c_str();
    config.model.kokoro.length_scale = 1.0f;
    config.model.num_threads = 4;
    config.model.provider = "cpu";
    config.max_num_sentences = 1;
    const sherpa::OfflineTts* handle = lib_.create_offline_tts(&config);
    if (!handle) return std::unexpected(SpeechModelError::init(kSynthesizerInitName));
    return std::make_unique<SherpaSynthesizer>(lib_, handle);
  }

 private:
  const SherpaLibrary& lib_;
};

}  // namespace

std::expected<std::unique_ptr<EngineFactory>, SpeechModelError> sherpa_engine_factory() {
  auto lib = sherpa_library();
  if (!lib) return std::unexpected(lib.error());
  return std::make_unique<SherpaFactory>(**lib);
}

}  // namespace zanvel::speech
