#include "core/speech/sherpa_library.h"

#include <dlfcn.h>
#include <fmt/format.h>

#include <string>

#include "build_paths.h"

namespace zanvel::speech {
namespace {

std::string last_dl_error() {
  const char* text = ::dlerror();
  return text ? text : "unknown error";
}

class Lookup {
 public:
  explicit Lookup(void* handle) : handle_(handle) {}

  template <class Fn>
  void operator()(Fn*& slot, const char* name) {
    slot = reinterpret_cast<Fn*>(::dlsym(handle_, name));
    if (!slot && missing_.empty()) missing_ = name;
  }

  const std::string& missing() const { return missing_; }

 private:
  void* handle_;
  std::string missing_;
};

void look_up_all(SherpaLibrary& lib, Lookup& lookup) {
  lookup(lib.create_offline_recognizer, "SherpaOnnxCreateOfflineRecognizer");
  lookup(lib.destroy_offline_recognizer, "SherpaOnnxDestroyOfflineRecognizer");
  lookup(lib.create_offline_stream, "SherpaOnnxCreateOfflineStream");
  lookup(lib.destroy_offline_stream, "SherpaOnnxDestroyOfflineStream");
  lookup(lib.accept_waveform_offline, "SherpaOnnxAcceptWaveformOffline");
  lookup(lib.decode_offline_stream, "SherpaOnnxDecodeOfflineStream");
  lookup(lib.get_offline_stream_result_as_json, "SherpaOnnxGetOfflineStreamResultAsJson");
  lookup(lib.destroy_offline_stream_result_json, "SherpaOnnxDestroyOfflineStreamResultJson");
  lookup(lib.create_voice_activity_detector, "SherpaOnnxCreateVoiceActivityDetector");
  lookup(lib.destroy_voice_activity_detector, "SherpaOnnxDestroyVoiceActivityDetector");
  lookup(lib.vad_accept_waveform, "SherpaOnnxVoiceActivityDetectorAcceptWaveform");
  lookup(lib.vad_empty, "SherpaOnnxVoiceActivityDetectorEmpty");
  lookup(lib.vad_front, "SherpaOnnxVoiceActivityDetectorFront");
  lookup(lib.vad_pop, "SherpaOnnxVoiceActivityDetectorPop");
  lookup(lib.vad_flush, "SherpaOnnxVoiceActivityDetectorFlush");
  lookup(lib.vad_reset, "SherpaOnnxVoiceActivityDetectorReset");
  lookup(lib.destroy_speech_segment, "SherpaOnnxDestroySpeechSegment");
  lookup(lib.create_offline_tts, "SherpaOnnxCreateOfflineTts");
  lookup(lib.destroy_offline_tts, "SherpaOnnxDestroyOfflineTts");
  lookup(lib.offline_tts_sample_rate, "SherpaOnnxOfflineTtsSampleRate");
  lookup(lib.offline_tts_num_speakers, "SherpaOnnxOfflineTtsNumSpeakers");
  lookup(lib.offline_tts_generate_with_config, "SherpaOnnxOfflineTtsGenerateWithConfig");
  lookup(lib.destroy_generated_audio, "SherpaOnnxDestroyOfflineTtsGeneratedAudio");
}

}  // namespace

std::expected<SherpaLibrary, SpeechModelError> open_sherpa_library(const std::filesystem::path& file) {
  void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return std::unexpected(SpeechModelError::library(last_dl_error()));
  auto* version = reinterpret_cast<sherpa::GetVersionStrFn*>(::dlsym(handle, "SherpaOnnxGetVersionStr"));
  if (!version) return std::unexpected(SpeechModelError::library(fmt::format("{} has no version", file.string())));
  if (std::string(version()) != sherpa::kLibraryVersion) {
    return std::unexpected(SpeechModelError::library(
        fmt::format("{} is version {}, this build needs {}", file.string(), version(), sherpa::kLibraryVersion)));
  }
  SherpaLibrary lib;
  Lookup lookup(handle);
  look_up_all(lib, lookup);
  if (!lookup.missing().empty()) {
    return std::unexpected(SpeechModelError::library(fmt::format("{} lacks {}", file.string(), lookup.missing())));
  }
  return lib;
}

std::filesystem::path sherpa_library_file() {
  return std::filesystem::path(ZANVEL_SHERPA_ONNX_DIR) / "libsherpa-onnx-c-api.so";
}

std::expected<const SherpaLibrary*, SpeechModelError> sherpa_library() {
  static const std::expected<SherpaLibrary, SpeechModelError> opened = open_sherpa_library(sherpa_library_file());
  if (!opened) return std::unexpected(opened.error());
  return &*opened;
}

}  // namespace zanvel::speech
