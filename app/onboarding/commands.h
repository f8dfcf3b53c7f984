// The onboarding page's commands: "onboarding_state", "onboarding_action",
// "onboarding_voice_preview", "onboarding_speaker_test" and "onboarding_speaker_check". Inline;
// safe from any thread.
#pragma once

#include "app/commands/dispatch.h"

namespace zanvel::onboarding_actions {

void add_onboarding_commands(commands::CommandTable& table);

}  // namespace zanvel::onboarding_actions
