// What the voice agent tells the onboarding's tour: its phase word while the hello waits, the
// reply of a finished exchange at the hello, and the microphone level during the microphone
// check. Each locks the bridge's state and emits a copy when the tour stands at that step.
// Nothing happens without a registered bridge. Safe from any thread.
#pragma once

#include <string_view>

#include "app/shell/shell.h"
#include "core/agent/agent_messages.h"
#include "core/onboarding/state.h"

namespace zanvel::onboarding_voice {

// The hello's state follows the agent's phase word until it is done; true when it changed.
bool apply_phase(onboarding::OnboardingState& state, agent::AgentPhase phase);
// At the hello: a non-blank reply completes it. True at the hello (the state is sent either way).
bool apply_exchange(onboarding::OnboardingState& state, std::string_view reply);
// At the microphone step: the level is noted. True at that step.
bool apply_mic_level(onboarding::OnboardingState& state, float level);

void note_agent_phase(shell::Shell& app, agent::AgentPhase phase);
void note_exchange(shell::Shell& app, std::string_view reply);
void note_mic_level(shell::Shell& app, float level);

}  // namespace zanvel::onboarding_voice
