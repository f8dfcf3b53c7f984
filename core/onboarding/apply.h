// Applying one page action to the onboarding's view state: the change to the record, the work it
// hands to the ports while the record is held (settings, skills, memory, the account and model
// queries), and the decisions the caller carries out after letting the record go (closing the
// window, recording the completion, the sign-in or install follow-up).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/onboarding/actions.h"
#include "core/onboarding/state.h"

namespace zanvel::onboarding {

inline constexpr std::string_view kInstallingStatus = "Installing in the background\u2026";
inline constexpr std::string_view kCannotAnswerYet = "I can't answer yet. Sign in or turn on local models first.";

// What an application reaches outside the record. Called while the caller holds the record; a
// failure inside is the port's to log or drop.
class ActionPorts {
 public:
  virtual ~ActionPorts() = default;
  virtual void write_setting(std::string_view key, nlohmann::json value) = 0;
  virtual void set_voice_language(std::string_view code) = 0;
  // The failure's text for the page, or none when the desktop now matches.
  virtual std::optional<std::string> update_dock_shortcut(bool in_dock) = 0;
  virtual void save_skills(const std::vector<std::string>& ids) = 0;
  virtual void save_interview(const std::vector<InterviewPair>& pairs) = 0;
  // Clears the saved completion (the replay).
  virtual void clear_completion() = 0;
  virtual bool is_signed_in() = 0;
  // Whether the local or own-key model road is usable now.
  virtual bool model_path_ready(ModelPath path) = 0;
  // Whether the system gives the program `permission` (checked when the card grants it).
  virtual bool check_permission(OnboardingPermission permission) = 0;
};

// The model roads of local models and an own key are set up on the dashboard's Account page.
enum class FollowUp { None, BrowserSignIn, AccountPage, ChatInstall };

struct ActionDecisions {
  bool close_window = false;
  bool record_completion = false;
  FollowUp follow_up = FollowUp::None;
  // The typed hello for the chat model to answer (see OnboardingState::answer_typed_hello).
  std::optional<std::string> typed_hello;
  friend bool operator==(const ActionDecisions&, const ActionDecisions&) = default;
};

ActionDecisions apply_to_state(OnboardingState& state, const OnboardingAction& action, ActionPorts& ports);

// A browser sign-in that could not start: `reason` in "signInError" with the way to an own key,
// and the page no longer waits for it.
void sign_in_failed(OnboardingState& state, std::string_view reason);

// Whether the window should be resized after the stage moved from `before` to `after`.
bool stage_changed_size(const Stage& before, const Stage& after);

}  // namespace zanvel::onboarding
