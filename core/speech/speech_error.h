// SpeechModelError, the one error of local speech: the model packs, the speech library and its
// engines. Each case carries what its message names. A plain value; safe to copy between threads.
#pragma once

#include <string>
#include <string_view>

namespace zanvel::speech {

enum class SpeechErrorKind {
  CacheIo,       // detail: the operating system's or the archive's error text
  Download,      // detail: the HTTP client's error text
  Verification,  // detail: the asset's file name
  Path,
  Init,       // detail: the engine's display name
  TtsInput,
  NoOutput,   // detail: the engine's display name
  Library,    // detail: why the speech library could not be loaded
};

struct SpeechModelError {
  SpeechErrorKind kind = SpeechErrorKind::CacheIo;
  std::string detail;

  static SpeechModelError cache_io(std::string_view error) { return {SpeechErrorKind::CacheIo, std::string(error)}; }
  static SpeechModelError download(std::string_view error) { return {SpeechErrorKind::Download, std::string(error)}; }
  static SpeechModelError verification(std::string_view file) { return {SpeechErrorKind::Verification, std::string(file)}; }
  static SpeechModelError path() { return {SpeechErrorKind::Path, {}}; }
  static SpeechModelError init(std::string_view engine) { return {SpeechErrorKind::Init, std::string(engine)}; }
  static SpeechModelError tts_input() { return {SpeechErrorKind::TtsInput, {}}; }
  static SpeechModelError no_output(std::string_view engine) { return {SpeechErrorKind::NoOutput, std::string(engine)}; }
  static SpeechModelError library(std::string_view why) { return {SpeechErrorKind::Library, std::string(why)}; }

  std::string message() const;

  friend bool operator==(const SpeechModelError&, const SpeechModelError&) = default;
};

// The engines' display names in the messages.
inline constexpr std::string_view kRecognizerName = "Parakeet";
inline constexpr std::string_view kDetectorName = "Silero";
inline constexpr std::string_view kSynthesizerInitName = "Kokoro at 24 kHz";
inline constexpr std::string_view kSynthesizerName = "Kokoro";

}  // namespace zanvel::speech
