// TalkSelftestError: why a talk self-test failed, with the one line it prints. A plain value;
// safe to copy between threads.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/speech/speech_error.h"

namespace zanvel::talk {

enum class TalkSelftestErrorKind {
  GestureScript,   // no detail
  ModelsMissing,   // detail: the missing item's path
  UnexpectedWake,  // detail: the utterance's text
  Runtime,         // detail: the system's error text
  Worker,          // detail: why the blocking task ended
  Speech,          // detail: the speech error's message
};

struct TalkSelftestError {
  TalkSelftestErrorKind kind;
  std::string detail;

  static TalkSelftestError gesture_script() { return {TalkSelftestErrorKind::GestureScript, {}}; }
  static TalkSelftestError models_missing(const std::filesystem::path& path) {
    return {TalkSelftestErrorKind::ModelsMissing, path.string()};
  }
  static TalkSelftestError unexpected_wake(std::string_view text) {
    return {TalkSelftestErrorKind::UnexpectedWake, std::string(text)};
  }
  static TalkSelftestError runtime(std::string_view error) { return {TalkSelftestErrorKind::Runtime, std::string(error)}; }
  static TalkSelftestError worker(std::string_view error) { return {TalkSelftestErrorKind::Worker, std::string(error)}; }
  static TalkSelftestError speech(const speech::SpeechModelError& error) {
    return {TalkSelftestErrorKind::Speech, error.message()};
  }

  std::string message() const;

  friend bool operator==(const TalkSelftestError&, const TalkSelftestError&) = default;
};

}  // namespace zanvel::talk
