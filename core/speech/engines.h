// The three on-device engines behind a port: the voice activity detector, the offline recogniser
// and the synthesiser, as recognition and synthesis drive them, and LocalSpeech, the holder that
// owns one of each. The library's engines must not be used from two threads at once: a holder
// shared between threads sits behind one mutex of its user. A holder may move between threads.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zanvel::speech {

class VoiceDetector {
 public:
  virtual ~VoiceDetector() = default;
  virtual void accept(std::span<const float> samples) = 0;
  // True when no finished speech segment waits.
  virtual bool empty() = 0;
  // A copy of the oldest finished segment's samples; none when the library gives none.
  virtual std::optional<std::vector<float>> front() = 0;
  virtual void pop() = 0;
  // Ends the speech in progress, if any, as a finished segment.
  virtual void flush() = 0;
  // Forgets all state and every waiting segment.
  virtual void reset() = 0;
};

class Recognizer {
 public:
  virtual ~Recognizer() = default;
  // Decodes one segment on a fresh stream and gives the result as the library's JSON text (invalid
  // UTF-8 replaced); none when the library gives no result.
  virtual std::optional<std::string> decode(std::span<const float> samples, int sample_rate) = 0;
};

class Synthesizer {
 public:
  virtual ~Synthesizer() = default;
  virtual int sample_rate() = 0;
  virtual int num_speakers() = 0;
  // Speaks `text` (no NUL) with speaker 0, speed 1.0, silence scale 0.2, 5 steps, no reference
  // audio or text and the extra options "{}". `on_chunk` runs for each piece of audio the engine
  // reports while it works, with its sample count. None when the engine returns no audio.
  virtual std::optional<std::vector<float>> generate(const std::string& text,
                                                     const std::function<void(std::size_t)>& on_chunk) = 0;
};

// The ready engines. Dropping the holder destroys the recogniser, then the detector, then the
// synthesiser.
struct LocalSpeech {
  std::unique_ptr<Recognizer> recognizer;
  std::unique_ptr<VoiceDetector> vad;
  std::unique_ptr<Synthesizer> tts;

  LocalSpeech(std::unique_ptr<Recognizer> recognizer, std::unique_ptr<VoiceDetector> vad,
              std::unique_ptr<Synthesizer> tts)
      : recognizer(std::move(recognizer)), vad(std::move(vad)), tts(std::move(tts)) {}
  LocalSpeech(LocalSpeech&&) noexcept = default;
  LocalSpeech& operator=(LocalSpeech&&) noexcept = default;
  ~LocalSpeech() {
    recognizer.reset();
    vad.reset();
    tts.reset();
  }
};

}  // namespace zanvel::speech
