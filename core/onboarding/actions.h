// The onboarding page's actions: 33 alternatives tagged by "type", and the reader that takes one
// from the JSON value of the command argument "action" or says why not. Plain values; the reader
// is a pure function, safe from any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "core/json/record.h"
#include "core/onboarding/state.h"

namespace zanvel::onboarding {

namespace action {
struct AdvancePreSignIn {};
struct BackPreSignIn {};
struct Jump { OnboardingStep step{}; };
struct SetDock { bool inDock = false; };
struct PickDiscovery { std::optional<std::string> channel; std::string detail; };
struct PickAppLanguage { std::string code; };
struct PickVoiceLanguage { std::string code; };
struct PickAppearance { std::optional<std::string> avatar; std::optional<std::string> color; };
struct PickVoice { std::string voiceId; };
struct ToggleSkill { std::string skillId; };
struct OptOutSubagents {};
struct ChooseModelPath { ModelPath path{}; };
struct AdvancePermission { bool simulateGrant = false; };
struct StartTour {};
struct AdvanceTutorial {};
struct BackTutorial {};
struct EnterTutorial { TutorialStep step{}; };
struct OpenSkipWinBack {};
struct DismissSkipWinBack {};
struct ConfirmSkipTour {};
struct SkipOnboarding {};
struct Replay {};
struct SubmitInterview { std::string answer; };
struct FinishInterview {};
struct SkipInterview {};
struct TriggerTextMode {};
struct NoteGesture { std::string gestureId; };
struct NoteMicLevel { float level = 0.0f; };
struct SetSpeakerVolume { std::uint8_t percent = 0; bool confirmed = false; };
struct AwaitVoiceHello { std::optional<std::string> typed; };
struct CompleteFinale {};
struct DismissOutOfTurn {};
struct Close {};
}  // namespace action

struct OnboardingAction
    : std::variant<action::AdvancePreSignIn, action::BackPreSignIn, action::Jump, action::SetDock,
                   action::PickDiscovery, action::PickAppLanguage, action::PickVoiceLanguage, action::PickAppearance,
                   action::PickVoice, action::ToggleSkill, action::OptOutSubagents, action::ChooseModelPath,
                   action::AdvancePermission, action::StartTour, action::AdvanceTutorial, action::BackTutorial,
                   action::EnterTutorial, action::OpenSkipWinBack, action::DismissSkipWinBack,
                   action::ConfirmSkipTour, action::SkipOnboarding, action::Replay, action::SubmitInterview,
                   action::FinishInterview, action::SkipInterview, action::TriggerTextMode, action::NoteGesture,
                   action::NoteMicLevel, action::SetSpeakerVolume, action::AwaitVoiceHello, action::CompleteFinale,
                   action::DismissOutOfTurn, action::Close> {
  using variant::variant;
};

// The action's tag ("advancePreSignIn", ...).
std::string_view action_tag(const OnboardingAction& action);

// The action held by `value` (an object tagged by "type", or an array of the tag and the fields in
// declared order), or the reader's message.
std::expected<OnboardingAction, std::string> read_action(const nlohmann::ordered_json& value);

}  // namespace zanvel::onboarding
