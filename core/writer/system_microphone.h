// The dictation's microphone in the application: the "zanvel-audio" thread, which keeps the
// devices open while the feed is set. Safe to use from any thread.
#pragma once

#include <memory>

#include "core/agent/system_audio.h"
#include "core/writer/ports.h"

namespace zanvel::writer {

class SystemAudioMicrophone final : public DictationMicrophone {
 public:
  explicit SystemAudioMicrophone(std::shared_ptr<agent::SystemAudio> audio) : audio_(std::move(audio)) {}
  void open(agent::DictationFeed feed) override { audio_->dictate(std::move(feed)); }
  void close() override { audio_->dictate(std::nullopt); }

 private:
  std::shared_ptr<agent::SystemAudio> audio_;
};

}  // namespace zanvel::writer
