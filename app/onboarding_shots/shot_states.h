// The onboarding states the screenshots are taken of: each step's base state (screenshot mode,
// a model that talks, driving on, then the jump to the step) and the finished look of a tour
// step. Pure; safe from any thread.
#pragma once

#include <optional>
#include <string_view>

#include "app/onboarding_shots/shot_plan.h"
#include "core/onboarding/state.h"

namespace zanvel::selftest::onboarding_shots {

// None for a name that is no onboarding step.
std::optional<onboarding::OnboardingState> base_state(std::string_view step);

// The base state with the tour step completed and the fields its finished panel shows; none for a
// step outside the tour.
std::optional<onboarding::OnboardingState> completed_state(std::string_view step);

// The window size of the state's stage.
LogicalSize stage_size(const onboarding::OnboardingState& state);

}  // namespace zanvel::selftest::onboarding_shots
