#include "core/writer/system_microphone.h"

namespace zanvel::writer {

void SystemAudioMicrophone::open(agent::DictationFeed feed) {
  if (auto audio = audio_()) {
    audio->dictate(std::move(feed));
  } else {
    feed.stopped(std::string(agent::kAudioThreadStopped));
  }
}

void SystemAudioMicrophone::close() {
  if (auto audio = audio_()) audio->dictate(std::nullopt);
}

}  // namespace zanvel::writer
