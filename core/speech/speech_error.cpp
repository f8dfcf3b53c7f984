#include "core/speech/speech_error.h"

namespace zanvel::speech {

std::string SpeechModelError::message() const {
  switch (kind) {
    case SpeechErrorKind::CacheIo:
      return "model cache I/O: " + detail;
    case SpeechErrorKind::Download:
      return "model download: " + detail;
    case SpeechErrorKind::Verification:
      return "downloaded model failed size or SHA-256 verification: " + detail;
    case SpeechErrorKind::Path:
      return "model path must be UTF-8 and contain no NUL";
    case SpeechErrorKind::Init:
      return detail + " model could not initialize";
    case SpeechErrorKind::TtsInput:
      return "Kokoro requires nonempty text without NUL and a valid speaker ID";
    case SpeechErrorKind::NoOutput:
      return detail + " returned no output";
    case SpeechErrorKind::Library:
      return "speech library could not be loaded: " + detail;
  }
  return detail;
}

}  // namespace zanvel::speech
