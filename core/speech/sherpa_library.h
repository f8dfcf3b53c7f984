// The sherpa-onnx C library, opened at run time so that a machine without it gets a clear error
// instead of a program that does not start. The library file lies in the folder the build names
// (ZANVEL_SHERPA_ONNX_DIR, filled by scripts/install-deps.sh); onnxruntime is found beside it.
// The library is opened once per process and never closed. Safe to call from any thread.
#pragma once

#include <expected>
#include <filesystem>

#include "core/speech/sherpa_api.h"
#include "core/speech/speech_error.h"

namespace zanvel::speech {

// Every entry point local speech calls.
struct SherpaLibrary {
  sherpa::CreateOfflineRecognizerFn* create_offline_recognizer = nullptr;
  sherpa::DestroyOfflineRecognizerFn* destroy_offline_recognizer = nullptr;
  sherpa::CreateOfflineStreamFn* create_offline_stream = nullptr;
  sherpa::DestroyOfflineStreamFn* destroy_offline_stream = nullptr;
  sherpa::AcceptWaveformOfflineFn* accept_waveform_offline = nullptr;
  sherpa::DecodeOfflineStreamFn* decode_offline_stream = nullptr;
  sherpa::GetOfflineStreamResultAsJsonFn* get_offline_stream_result_as_json = nullptr;
  sherpa::DestroyOfflineStreamResultJsonFn* destroy_offline_stream_result_json = nullptr;

  sherpa::CreateVoiceActivityDetectorFn* create_voice_activity_detector = nullptr;
  sherpa::DestroyVoiceActivityDetectorFn* destroy_voice_activity_detector = nullptr;
  sherpa::VadAcceptWaveformFn* vad_accept_waveform = nullptr;
  sherpa::VadEmptyFn* vad_empty = nullptr;
  sherpa::VadFrontFn* vad_front = nullptr;
  sherpa::VadStepFn* vad_pop = nullptr;
  sherpa::VadStepFn* vad_flush = nullptr;
  sherpa::VadStepFn* vad_reset = nullptr;
  sherpa::DestroySpeechSegmentFn* destroy_speech_segment = nullptr;

  sherpa::CreateOfflineTtsFn* create_offline_tts = nullptr;
  sherpa::DestroyOfflineTtsFn* destroy_offline_tts = nullptr;
  sherpa::OfflineTtsQueryFn* offline_tts_sample_rate = nullptr;
  sherpa::OfflineTtsQueryFn* offline_tts_num_speakers = nullptr;
  sherpa::OfflineTtsGenerateWithConfigFn* offline_tts_generate_with_config = nullptr;
  sherpa::DestroyGeneratedAudioFn* destroy_generated_audio = nullptr;
};

// Opens the library file and looks up every entry point. Library errors: the file cannot be
// opened, an entry point is missing, or the library is another version than the one whose
// records sherpa_api.h declares.
std::expected<SherpaLibrary, SpeechModelError> open_sherpa_library(const std::filesystem::path& file);

// The library of this build, opened on first use; a failure is kept and returned again.
std::expected<const SherpaLibrary*, SpeechModelError> sherpa_library();

// The library file this build opens.
std::filesystem::path sherpa_library_file();

}  // namespace zanvel::speech
