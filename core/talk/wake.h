// The wake-word detector: listens to 16000 Hz mono float audio arriving in chunks, runs the
// on-device voice activity detector and recogniser over it, and reports the first finished speech
// segment whose text holds the wake phrase, ignoring case, punctuation and how accented letters
// are encoded. Runs on the caller's task and waits only for the next chunk; the recogniser's calls
// block the thread, so run it where blocking is fine. Holds no locks.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/runtime/channel.h"
#include "core/speech/engines.h"
#include "core/speech/speech_error.h"

namespace zanvel::talk::wake {

inline constexpr std::size_t WAKE_WINDOW_SAMPLES = 40000;  // 2.5 s at 16 kHz

struct WakeHit {
  std::string heard;         // the recogniser's text of the matching segment, as it gave it
  std::vector<float> audio;  // the newest samples up to the match, oldest first, at most 2.5 s
  bool trailing_words = false;
};

// Full Unicode lower case (with the final-sigma rule), then Normalization Form C.
std::string normalize(std::string_view text);

// The maximal runs of letters (Alphabetic) and numbers (Nd, Nl, No) of a normalised text.
std::vector<std::string> words(std::string_view normalized);

// Nothing when the phrase has no words or does not occur in `heard` as consecutive words;
// otherwise whether another word follows its first occurrence.
std::optional<bool> find_phrase(const std::vector<std::string>& phrase_words, std::string_view heard);

// The newest WAKE_WINDOW_SAMPLES samples, in one allocation made up front.
class RollingWindow {
 public:
  RollingWindow();
  void append(std::span<const float> samples);
  // The content, oldest first; the window is empty afterwards.
  std::vector<float> take();
  std::size_t size() const { return size_; }

 private:
  std::vector<float> ring_;
  std::size_t start_ = 0;
  std::size_t size_ = 0;
};

using Chunks = runtime::Receiver<std::vector<float>>;

// Reads chunks until a segment holds the phrase (the hit) or every sender is gone (nothing, after
// a final flush). On a hit the detector is reset before returning, so audio it held does not
// reach the next call. Recogniser and detector failures come back unchanged.
boost::asio::awaitable<std::expected<std::optional<WakeHit>, speech::SpeechModelError>> detect(
    Chunks& chunks, speech::LocalSpeech& engines, std::string phrase);

}  // namespace zanvel::talk::wake
