// The onboarding page's commands: "onboarding_state", "onboarding_action",
// "onboarding_voice_preview" and "onboarding_speaker_test". Inline; safe from any thread.
#pragma once

#include "app/commands/dispatch.h"

namespace zanvel::onboarding_actions {

void add_onboarding_commands(commands::CommandTable& table);

}  // namespace zanvel::onboarding_actions
