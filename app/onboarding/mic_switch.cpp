#include "app/onboarding/mic_switch.h"

#include "app/voice_bridge/voice_bridge.h"

namespace zanvel::onboarding_actions {

void send_mic_check(shell::Shell& app, bool on) {
  auto voice = app.states().get<voice_bridge::VoiceState>();
  if (voice && voice->audio) voice->audio->monitor(on);
}

}  // namespace zanvel::onboarding_actions
