#include "app/onboarding/voice.h"

#include "app/onboarding/bridge.h"

namespace zanvel::onboarding_voice {

using onboarding::OnboardingState;
using onboarding::TutorialStep;

bool apply_phase(OnboardingState& state, agent::AgentPhase phase) {
  const std::string_view word = agent::phase_word(phase);
  if (!state.stage.is_tutorial(TutorialStep::VoiceHello) || state.voiceHelloState == "done" ||
      state.voiceHelloState == word) {
    return false;
  }
  state.voiceHelloState = std::string(word);
  return true;
}

bool apply_exchange(OnboardingState& state, std::string_view reply) {
  if (!state.stage.is_tutorial(TutorialStep::VoiceHello)) return false;
  state.finish_voice_hello(reply);
  return true;
}

bool apply_mic_level(OnboardingState& state, float level) {
  if (!state.stage.is_tutorial(TutorialStep::MicCheck)) return false;
  state.note_mic_level(level);
  return true;
}

void note_agent_phase(shell::Shell& app, agent::AgentPhase phase) {
  onboarding_bridge::change_and_emit(app, [phase](OnboardingState& state) { return apply_phase(state, phase); });
}

void note_exchange(shell::Shell& app, std::string_view reply) {
  onboarding_bridge::change_and_emit(app, [reply](OnboardingState& state) { return apply_exchange(state, reply); });
}

void note_mic_level(shell::Shell& app, float level) {
  onboarding_bridge::change_and_emit(app, [level](OnboardingState& state) { return apply_mic_level(state, level); });
}

}  // namespace zanvel::onboarding_voice
