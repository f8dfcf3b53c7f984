#include "core/onboarding/apply.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "core/util/text.h"

namespace zanvel::onboarding {
namespace {

namespace a = action;

std::uint64_t index_of(TutorialStep step) { return static_cast<std::uint64_t>(step); }

// The tour step's place in the visible order, or none.
std::optional<std::size_t> tour_position(const std::vector<TutorialStep>& order, std::uint8_t step) {
  auto found = std::find(order.begin(), order.end(), static_cast<TutorialStep>(step));
  if (found == order.end()) return std::nullopt;
  return static_cast<std::size_t>(found - order.begin());
}

class Applier {
 public:
  Applier(OnboardingState& state, ActionPorts& ports) : s_(state), ports_(ports) {}

  ActionDecisions decisions;

  void operator()(const a::AdvancePreSignIn&) {
    if (s_.stage.is_pre_sign_in(PreSignInStep::Subagents)) s_.zanvelChatOptedOut = false;
    const AdvanceEffect effect = s_.advance();
    if (const auto* skills = std::get_if<AdvanceSelectedSkills>(&effect)) {
      ports_.save_skills(skills->skillIds);
    } else if (std::holds_alternative<AdvanceInstallSubagents>(effect)) {
      s_.subagentsInstalling = true;
      s_.subagentsStatus = std::string(kInstallingStatus);
      decisions.follow_up = FollowUp::ChatInstall;
    }
  }
  void operator()(const a::BackPreSignIn&) {
    if (s_.stage.kind == StageKind::PreSignIn && s_.stage.step > 0) --s_.stage.step;
  }
  void operator()(const a::Jump& jump) { s_.jump_to_step(jump.step); }
  // A shortcut that could not be changed leaves the choice and the setting as they were.
  void operator()(const a::SetDock& dock) {
    s_.dockFailure = ports_.update_dock_shortcut(dock.inDock);
    if (s_.dockFailure) return;
    s_.addedToDock = dock.inDock;
    ports_.write_setting("showInDock", dock.inDock);
    (void)s_.advance();
  }
  void operator()(const a::PickDiscovery& pick) {
    s_.pickedDiscoveryChannel = pick.channel;
    s_.otherDiscoveryDetail = pick.detail;
  }
  void operator()(const a::PickAppLanguage& pick) {
    s_.pickedAppLanguageCode = pick.code;
    const std::string_view trimmed = util::trim_whitespace(pick.code);
    ports_.write_setting("appLanguage", trimmed.empty() ? std::string("en") : std::string(trimmed));
  }
  void operator()(const a::PickVoiceLanguage& pick) {
    s_.pickedVoiceLanguageCode = pick.code;
    ports_.set_voice_language(pick.code);
  }
  void operator()(const a::PickAppearance& pick) {
    if (pick.avatar) s_.pickedEyeAvatar = *pick.avatar;
    if (pick.color) s_.pickedEyeColor = *pick.color;
  }
  void operator()(const a::PickVoice& pick) {
    s_.pickedVoiceId = pick.voiceId;
    ports_.write_setting("voice", pick.voiceId);
  }
  void operator()(const a::ToggleSkill& toggle) {
    if (s_.unavailableSkillIds.contains(toggle.skillId)) return;
    if (!s_.selectedSkillIds.erase(toggle.skillId)) s_.selectedSkillIds.insert(toggle.skillId);
  }
  void operator()(const a::OptOutSubagents&) {
    s_.zanvelChatOptedOut = true;
    (void)s_.advance();
  }
  void operator()(const a::ChooseModelPath& choose) {
    const bool usable = choose.path == ModelPath::SignIn ? ports_.is_signed_in() : ports_.model_path_ready(choose.path);
    if (usable) {
      s_.enter_permissions();
      return;
    }
    s_.signInError.reset();
    s_.waitingForModel = choose.path;
    decisions.follow_up = choose.path == ModelPath::SignIn ? FollowUp::BrowserSignIn : FollowUp::AccountPage;
  }
  void operator()(const a::AdvancePermission& advance) { advance_permission(advance.simulateGrant); }
  void operator()(const a::StartTour&) {
    s_.showSkipWinBack = false;
    s_.skippedTour = false;
    s_.stage = Stage::tutorial(TutorialStep::MicCheck);
  }
  void operator()(const a::AdvanceTutorial&) {
    if (s_.stage.kind == StageKind::Tutorial) {
      const auto order = tutorial_steps(s_.canDrive);
      const auto at = tour_position(order, s_.stage.step);
      if (at && *at + 1 < order.size()) {
        const TutorialStep next = order[*at + 1];
        s_.stage = Stage::tutorial(next);
        s_.furthestTutorialStepIndex = std::max(s_.furthestTutorialStepIndex, index_of(next));
      } else {
        s_.stage = Stage::of(StageKind::Completed);
      }
    }
    if (s_.stage.kind == StageKind::Completed) decisions.record_completion = true;
  }
  void operator()(const a::BackTutorial&) {
    if (s_.stage.kind != StageKind::Tutorial) return;
    const auto order = tutorial_steps(s_.canDrive);
    const auto at = tour_position(order, s_.stage.step);
    if (at && *at > 0) s_.stage = Stage::tutorial(order[*at - 1]);
  }
  void operator()(const a::EnterTutorial& enter) {
    s_.stage = Stage::tutorial(enter.step);
    s_.furthestTutorialStepIndex = std::max(s_.furthestTutorialStepIndex, index_of(enter.step));
  }
  void operator()(const a::OpenSkipWinBack&) { s_.showSkipWinBack = true; }
  void operator()(const a::DismissSkipWinBack&) { s_.showSkipWinBack = false; }
  void operator()(const a::ConfirmSkipTour&) {
    s_.showSkipWinBack = false;
    s_.skippedTour = true;
    s_.stage = Stage::of(StageKind::Completed);
    decisions.record_completion = true;
  }
  void operator()(const a::SkipOnboarding&) {
    s_.stage = Stage::of(StageKind::Completed);
    decisions.record_completion = true;
    decisions.close_window = true;
  }
  void operator()(const a::Replay&) {
    ports_.clear_completion();
    s_.reset();
  }
  void operator()(const a::SubmitInterview& submit) { s_.push_line(submit.answer); }
  void operator()(const a::FinishInterview&) {
    if (s_.interviewDone) return;
    const bool has_user_line = std::any_of(s_.interviewTranscript.begin(), s_.interviewTranscript.end(),
                                           [](const InterviewLine& line) { return !line.fromZanvel; });
    if (!has_user_line) return;
    s_.interviewDone = true;
    s_.add_completed(TutorialStep::ZanvelInterview);
    if (s_.interviewPairsTaken) return;
    auto pairs = OnboardingState::pending_lines(s_.interviewTranscript);
    if (pairs.empty()) return;
    s_.interviewPairsTaken = true;
    ports_.save_interview(pairs);
  }
  void operator()(const a::SkipInterview&) {
    if (auto pairs = s_.finish_interview()) ports_.save_interview(*pairs);
  }
  void operator()(const a::TriggerTextMode&) {
    if (s_.stage.is_tutorial(TutorialStep::TextMode)) s_.add_completed(TutorialStep::TextMode);
  }
  void operator()(const a::NoteGesture& gesture) { (void)tour::complete_action(s_, gesture.gestureId); }
  void operator()(const a::NoteMicLevel& level) { s_.note_mic_level(level.level); }
  void operator()(const a::SetSpeakerVolume& volume) {
    s_.speakerVolumePercent = std::min<std::uint8_t>(volume.percent, 100);
    if (volume.percent > 0 && volume.confirmed) {
      s_.speakerConfirmed = true;
      s_.add_completed(TutorialStep::SpeakerCheck);
    }
  }
  void operator()(const a::AwaitVoiceHello& hello) {
    if (!s_.canTalk) {
      s_.tourFailure = TourFailure{TutorialStep::VoiceHello, std::string(kCannotAnswerYet)};
      return;
    }
    if (s_.tourFailure && s_.tourFailure->step == TutorialStep::VoiceHello) s_.tourFailure.reset();
    s_.voiceHelloState = "thinking";
    if (hello.typed) decisions.typed_hello = *hello.typed;
  }
  void operator()(const a::CompleteFinale&) {
    s_.finaleDrawingShown = true;
    s_.add_completed(TutorialStep::Finale);
  }
  void operator()(const a::DismissOutOfTurn&) { s_.outOfTurnNotice.reset(); }
  void operator()(const a::Close&) { decisions.close_window = true; }

 private:
  // The card grants the permission asked for only when its check passes; it moves on either way.
  void advance_permission(bool grant) {
    switch (s_.notchCardPhase) {
      case NotchCardPhase::SignedOut:
        s_.isSignedIn = true;
        s_.notchCardPhase = NotchCardPhase::PermissionIntro;
        return;
      case NotchCardPhase::PermissionIntro:
        s_.notchCardPhase = NotchCardPhase::PermissionActive;
        s_.activePermissionStep = OnboardingPermission::Microphone;
        s_.showPermissionGuide = true;
        return;
      case NotchCardPhase::PermissionActive:
        if (grant) {
          const bool passed = ports_.check_permission(s_.activePermissionStep);
          if (passed) s_.grantedPermissions.insert(s_.activePermissionStep);
          if (s_.activePermissionStep == OnboardingPermission::Microphone) s_.microphoneMissing = !passed;
        }
        switch (s_.activePermissionStep) {
          case OnboardingPermission::Microphone:
            s_.activePermissionStep = OnboardingPermission::ScreenRecording;
            s_.showPermissionGuide = true;
            return;
          case OnboardingPermission::ScreenRecording:
            s_.activePermissionStep = OnboardingPermission::Accessibility;
            s_.showPermissionGuide = true;
            return;
          case OnboardingPermission::Accessibility:
            s_.showPermissionGuide = false;
            s_.notchCardPhase = NotchCardPhase::Ready;
            s_.stage = Stage::of(StageKind::TourInvite);
            return;
        }
        return;
      case NotchCardPhase::Ready:
        s_.showPermissionGuide = false;
        s_.stage = Stage::of(StageKind::TourInvite);
        return;
    }
  }

  OnboardingState& s_;
  ActionPorts& ports_;
};

}  // namespace

ActionDecisions apply_to_state(OnboardingState& state, const OnboardingAction& action, ActionPorts& ports) {
  Applier applier(state, ports);
  std::visit(applier, static_cast<const OnboardingAction::variant&>(action));
  return applier.decisions;
}

void sign_in_failed(OnboardingState& state, std::string_view reason) {
  state.signInError = fmt::format("{} Choose \u201cUse my own API key\u201d to set up a model instead.", reason);
  state.waitingForModel.reset();
}

bool stage_changed_size(const Stage& before, const Stage& after) {
  if (before.kind != after.kind) return true;
  if (after.kind != StageKind::PreSignIn && after.kind != StageKind::Tutorial) return false;
  return before.step != after.step;
}

}  // namespace zanvel::onboarding
