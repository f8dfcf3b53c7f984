// The dictation's microphone in the application: the "zanvel-audio" thread, which keeps the
// devices open while the feed is set. The thread is looked up at each open and close, so the
// writer may be built before the audio thread starts. Safe to use from any thread.
#pragma once

#include <functional>
#include <memory>

#include "core/agent/system_audio.h"
#include "core/writer/ports.h"

namespace zanvel::writer {

class SystemAudioMicrophone final : public DictationMicrophone {
 public:
  // The audio thread's handle; null while none runs.
  using AudioLookup = std::function<std::shared_ptr<agent::SystemAudio>()>;

  explicit SystemAudioMicrophone(AudioLookup audio) : audio_(std::move(audio)) {}
  // Without an audio thread the feed is stopped at once with "The audio thread has stopped.".
  void open(agent::DictationFeed feed) override;
  void close() override;

 private:
  AudioLookup audio_;
};

}  // namespace zanvel::writer
