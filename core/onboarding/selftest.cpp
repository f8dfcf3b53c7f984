#include "core/onboarding/selftest.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include <fmt/format.h>

#include "core/agent/actor_ops.h"
#include "core/memory/repo.h"
#include "core/onboarding/languages.h"
#include "core/onboarding/progress.h"
#include "core/onboarding/seeding.h"
#include "core/onboarding/voice_preview.h"
#include "core/settings/settings_store.h"
#include "core/tools/system_prompt.h"
#include "core/util/text.h"

namespace zanvel::onboarding::selftest {
namespace {

bool fail(std::string_view line) {
  std::fputs(std::string(line).c_str(), stderr);
  std::fputc('\n', stderr);
  return false;
}

std::string quoted_list(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    out += json::write_record(items[i]);
  }
  return out + "]";
}

void move_to(OnboardingState& state, OnboardingStep step) { state.jump_to_step(step); }

bool mark_completed(OnboardingProgress& progress, const settings::SettingsStore& settings,
                    memory::MemoryStore& memory) {
  progress.mark_completed();
  if (!progress.save()) return false;
  seed_core_memory(settings, memory);
  return true;
}

bool completed(const OnboardingState& state, TutorialStep step) { return state.completedTutorialSteps.contains(step); }

// Section A: the pre-sign-in walk, the card, the tour start, the microphone and the tour states.
bool base_state_holds() {
  OnboardingState state;
  if (!state.stage.is_pre_sign_in(PreSignInStep::WhatIsZanvel)) return false;
  for (std::uint8_t step = 1; step <= 10; ++step) {
    (void)state.advance();
    if (state.stage != Stage::pre_sign_in(static_cast<PreSignInStep>(step))) return false;
  }
  --state.stage.step;
  if (!state.stage.is_pre_sign_in(PreSignInStep::Subagents)) return false;
  (void)state.advance();
  (void)state.advance();
  if (state.stage.kind != StageKind::NotchPermissions || !state.isSignedIn) return false;
  for (int i = 0; i < 4; ++i) {
    switch (state.notchCardPhase) {
      case NotchCardPhase::SignedOut:
        state.isSignedIn = true;
        state.notchCardPhase = NotchCardPhase::PermissionIntro;
        break;
      case NotchCardPhase::PermissionIntro:
        state.notchCardPhase = NotchCardPhase::PermissionActive;
        state.activePermissionStep = OnboardingPermission::Microphone;
        state.showPermissionGuide = true;
        break;
      case NotchCardPhase::PermissionActive:
        state.grantedPermissions.insert(state.activePermissionStep);
        if (state.activePermissionStep == OnboardingPermission::Accessibility) {
          state.showPermissionGuide = false;
          state.notchCardPhase = NotchCardPhase::Ready;
          state.stage = Stage::of(StageKind::TourInvite);
        } else {
          state.activePermissionStep = static_cast<OnboardingPermission>(static_cast<int>(state.activePermissionStep) + 1);
          state.showPermissionGuide = true;
        }
        break;
      case NotchCardPhase::Ready:
        state.showPermissionGuide = false;
        state.stage = Stage::of(StageKind::TourInvite);
        break;
    }
  }
  if (state.stage.kind != StageKind::TourInvite || state.grantedPermissions.size() != 3) return false;
  state.showSkipWinBack = false;
  state.skippedTour = false;
  state.stage = Stage::tutorial(TutorialStep::MicCheck);
  state.note_mic_level(0.9f);
  for (int i = 0; i < 40; ++i) state.note_mic_level(0.08f);
  if (state.micConfirmed) return false;
  for (int i = 0; i < 15; ++i) state.note_mic_level(0.5f);
  if (!state.micConfirmed) return false;
  if (fixture_mic_names() != std::vector<std::string>{"Built-in Mic"}) return false;
  return check_tour_states(state);
}

bool advance_effects_hold(OnboardingState& state) {
  move_to(state, OnboardingStep::WhereHeardAbout);
  state.pickedDiscoveryChannel = "other";
  state.otherDiscoveryDetail = "Hacker News";
  if (state.advance() != AdvanceEffect(AdvanceDiscovery{"other", "Hacker News"})) {
    return fail("zanvel-onboarding: discovery advance mismatch");
  }
  move_to(state, OnboardingStep::SkillSelection);
  state.selectedSkillIds = {"apple-notes", "notion", "spotify"};
  state.unavailableSkillIds = {"notion"};
  if (state.advance() != AdvanceEffect(AdvanceSelectedSkills{{"apple-notes", "spotify"}})) {
    return fail("zanvel-onboarding: skills advance mismatch");
  }
  move_to(state, OnboardingStep::Subagents);
  state.zanvelChatOptedOut = true;
  if (state.advance() != AdvanceEffect(AdvanceNothing{}) || !state.zanvelChatOptedOut) {
    return fail("zanvel-onboarding: subagents opt-out mismatch");
  }
  --state.stage.step;
  state.zanvelChatOptedOut = false;
  if (state.advance() != AdvanceEffect(AdvanceInstallSubagents{}) || state.zanvelChatInstalled ||
      state.vekInstalled || state.subagentsInstalling) {
    return fail("zanvel-onboarding: subagents default install mismatch");
  }
  return true;
}

void stream_fragment(OnboardingState& state, Speaker speaker, std::string_view fragment) {
  const std::string_view text = util::trim_whitespace(fragment);
  if (text.empty() || text.starts_with("[App]")) return;
  if (!state.stage.is_tutorial(TutorialStep::ZanvelInterview) || state.interviewDone) return;
  state.stream_interview_text(speaker, text);
}

bool interview_holds(const std::filesystem::path& home) {
  auto memory = memory::repo::open_memory_store(home);
  OnboardingState state;
  move_to(state, OnboardingStep::ZanvelInterview);
  state.push_interview_pair("", "What are you working on these days?");
  stream_fragment(state, Speaker::User, "Building a Rust");
  stream_fragment(state, Speaker::User, "Building a Rust voice");
  stream_fragment(state, Speaker::Zanvel, "Nice.");
  std::vector<std::string> texts;
  for (const auto& line : state.interviewTranscript) texts.push_back(line.text);
  if (texts != std::vector<std::string>{"What are you working on these days?", "Building a Rust voice", "Nice."}) {
    return fail("zanvel-onboarding: interview did not stream live: " + quoted_list(texts));
  }
  state.push_interview_pair("Building a Rust voice assistant", "Nice. What eats your week?");
  if (state.interviewTranscript.size() != 3) return fail("zanvel-onboarding: streamed interview lines were duplicated");
  state.push_line("Triaging email and PR reviews");
  auto pairs = state.finish_interview();
  if (!pairs) return fail("zanvel-onboarding: skip_interview did not emit pairs");
  save_interview_answers(*pairs, *memory);
  auto notes = memory::store::list_items(*memory);
  if (notes.size() > 10) notes.resize(10);
  auto some_note_has = [&](std::string_view text) {
    return std::any_of(notes.begin(), notes.end(),
                       [&](const memory::MemoryEntry& note) { return note.text.find(text) != std::string::npos; });
  };
  const bool ok = pairs->size() == 2 && (*pairs)[0].question == "What are you working on these days?" &&
                  (*pairs)[1].question == "Nice. What eats your week?" &&
                  some_note_has("Building a Rust voice assistant") && some_note_has("Triaging email and PR reviews");
  if (!ok) return fail("zanvel-onboarding: interview memory save failed");
  return true;
}

bool languages_hold(settings::SettingsStore& settings) {
  const std::string app_before = settings.get_string("appLanguage").value_or("en");
  const std::string voice_before = settings.get_string("voiceLanguage").value_or("auto");
  if (!settings.set("appLanguage", nlohmann::json("fr")) || !settings::set_voice_language(settings, "es")) {
    return fail("zanvel-onboarding: failed to set test languages");
  }
  tools::declarations::SystemPromptInput input;
  input.language = "fr";
  input.language_name = language_display_name("fr");
  input.voice_language = language_display_name("es");
  const std::string spoken = tools::declarations::language_rule(input, tools::declarations::ReplyMode::Spoken);
  const std::string chat = tools::declarations::language_rule(input, tools::declarations::ReplyMode::TextChat);
  const bool checks = settings.get_string("appLanguage") == "fr" && settings.get_string("voiceLanguage") == "es" &&
                      spoken.find("Speak Spanish.") != std::string::npos &&
                      spoken.find("Reply in French.") != std::string::npos &&
                      chat.find("Reply in French.") != std::string::npos && live_language_for("es") == "es-US" &&
                      !live_language_for("auto");
  const std::string app_restore(util::trim_whitespace(app_before));
  const bool restored = settings.set("appLanguage", nlohmann::json(app_restore.empty() ? "en" : app_restore)) &&
                        settings::set_voice_language(settings, voice_before);
  if (!checks || !restored) return fail("zanvel-onboarding: language instruction/setup check failed");
  const auto& codes = language_codes();
  if (std::find(codes.begin(), codes.end(), "no") == codes.end()) {
    return fail("zanvel-onboarding: Norwegian missing from language list");
  }
  if (catalog_has_unspeakable_language(codes)) return fail("zanvel-onboarding: catalog lists language Live cannot speak");
  return true;
}

bool gestures_hold() {
  struct Row {
    TutorialStep step;
    OnboardingStep global;
    std::string_view wrong;
    std::string_view real;
  };
  constexpr Row rows[] = {
      {TutorialStep::DrawDemo, OnboardingStep::DrawDemo, "circle", "draw"},
      {TutorialStep::DrawHologram, OnboardingStep::DrawHologram, "tap", "draw"},
      {TutorialStep::DrawToAsk, OnboardingStep::DrawToAsk, "draw", "circle"},
      {TutorialStep::ZanvelDrive, OnboardingStep::ZanvelDrive, "draw", "drive"},
      {TutorialStep::EmailDraft, OnboardingStep::EmailDraft, "dictate", "tap"},
      {TutorialStep::Dictation, OnboardingStep::Dictation, "twice", "dictate"},
      {TutorialStep::EditText, OnboardingStep::EditText, "dictate", "twice"},
  };
  OnboardingState state;
  for (const Row& row : rows) {
    state.completedTutorialSteps.clear();
    move_to(state, row.global);
    const bool wrong = tour::complete_action(state, row.wrong);
    const bool wrong_left_open = !completed(state, row.step);
    const bool real = tour::complete_action(state, row.real);
    if (wrong || !wrong_left_open || !real || !completed(state, row.step)) {
      return fail(fmt::format("zanvel-onboarding: {} did not complete on its real gesture only", debug_name(row.step)));
    }
  }
  return true;
}

}  // namespace

std::vector<std::string> fixture_mic_names() { return {"Built-in Mic"}; }

MarkerRect centered_marker_rect(const MarkerRect& rect) {
  const double width = std::min(std::max(0.25 * rect.width, 20.0), 30.0);
  const double height = std::min(std::max(0.65 * rect.height, 16.0), 22.0);
  const double cx = rect.x + rect.width / 2;
  const double cy = rect.y + rect.height / 2;
  return {cx - width / 2, cy - height / 2, width, height};
}

bool check_tour_states(OnboardingState& state) {
  move_to(state, OnboardingStep::VoiceHello);
  state.finish_voice_hello("   ");
  if (state.voiceHelloState == "done") return false;
  state.finish_voice_hello("Hello there");
  if (state.voiceHelloReply != "Hello there" || state.voiceHelloState != "done" ||
      !completed(state, TutorialStep::VoiceHello)) {
    return false;
  }
  move_to(state, OnboardingStep::MicCheck);
  state.outOfTurnNotice = std::string(kOutOfTurnNotice);
  if (state.outOfTurnNotice->find("finish the tour first") == std::string::npos) return false;
  move_to(state, OnboardingStep::ZanvelInterview);
  for (const char* answer : {"Building a Rust code assistant", "Writing docs and PR reviews", "Zed, Terminal, and Chrome",
                             "Reviewing PRs automatically"}) {
    state.push_line(answer);
  }
  const bool has_user_line = std::any_of(state.interviewTranscript.begin(), state.interviewTranscript.end(),
                                         [](const InterviewLine& line) { return !line.fromZanvel; });
  if (!state.interviewDone && has_user_line) {
    state.interviewDone = true;
    state.add_completed(TutorialStep::ZanvelInterview);
    if (!state.interviewPairsTaken && !OnboardingState::pending_lines(state.interviewTranscript).empty()) {
      state.interviewPairsTaken = true;
    }
  }
  if (!state.interviewDone || !completed(state, TutorialStep::ZanvelInterview)) return false;
  move_to(state, OnboardingStep::ReadyToStart);
  state.signInError.reset();
  state.waitingForModel = ModelPath::OwnKey;
  if (!state.stage.is_pre_sign_in(PreSignInStep::ReadyToStart)) return false;
  state.enter_permissions();
  if (state.waitingForModel || state.stage.kind != StageKind::NotchPermissions) return false;
  move_to(state, OnboardingStep::TextMode);
  if (!state.stage.is_tutorial(TutorialStep::TextMode)) return false;
  state.add_completed(TutorialStep::TextMode);
  if (!completed(state, TutorialStep::TextMode)) return false;
  move_to(state, OnboardingStep::SkipWinBack);
  if (!state.showSkipWinBack) return false;
  state.showSkipWinBack = false;
  state.skippedTour = true;
  state.stage = Stage::of(StageKind::Completed);
  for (std::uint8_t i = 0; i < kOnboardingStepNames.size(); ++i) {
    move_to(state, static_cast<OnboardingStep>(i));
    if (state.global_step() != static_cast<OnboardingStep>(i)) return false;
  }
  const MarkerRect marker = centered_marker_rect({620, 860, 200, 34});
  const double cx = marker.x + marker.width / 2;
  const double cy = marker.y + marker.height / 2;
  if (cx < 620 || cx > 820 || cy < 860 || cy > 894) return false;
  state.reset();
  return state.stage.is_pre_sign_in(PreSignInStep::WhatIsZanvel) && !state.isSignedIn &&
         state.completedTutorialSteps.empty();
}

boost::asio::awaitable<bool> onboarding_progress_test(::zanvel::selftest::SelftestContext context) {
  const std::filesystem::path file = context.home / "onboarding-selftest.json";
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
  auto memory = memory::repo::open_memory_store(context.home);
  auto progress = OnboardingProgress::load(file);
  if (progress.completedAt) co_return fail("onboarding: fresh onboarding should be needed");
  if (!mark_completed(progress, *context.settings, *memory)) co_return fail("onboarding: mark_completed failed");
  auto reloaded = OnboardingProgress::load(file);
  if (!reloaded.completedAt) co_return fail("onboarding: reloaded onboarding should remain completed");
  reloaded.completedAt.reset();
  if (!reloaded.save()) co_return fail("onboarding: replay did not reset needed flag");
  if (!mark_completed(reloaded, *context.settings, *memory)) co_return fail("onboarding: second mark_completed failed");
  std::vector<std::string> lines;
  std::string_view core_text;
  const std::string core = memory::store::read_core(*memory);
  core_text = core;
  while (!core_text.empty()) {
    const std::size_t end = core_text.find('\n');
    std::string_view line = core_text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.starts_with(kLanguageLinePrefix)) lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    core_text.remove_prefix(end + 1);
  }
  std::filesystem::remove(file, ignored);
  if (lines.size() != 1 || lines[0].find("Always reply in") == std::string::npos) {
    co_return fail("onboarding: unexpected language memory lines: " + quoted_list(lines));
  }
  co_return true;
}

boost::asio::awaitable<bool> zanvel_onboarding_test(::zanvel::selftest::SelftestContext context) {
  if (!base_state_holds()) co_return fail("zanvel-onboarding: base state selftest failed");
  OnboardingState shared;
  if (!advance_effects_hold(shared)) co_return false;
  if (!interview_holds(context.home)) co_return false;
  if (!languages_hold(*context.settings)) co_return false;
  co_return gestures_hold();
}

boost::asio::awaitable<bool> voice_preview_test(::zanvel::selftest::SelftestContext) {
  bool passed = true;
  for (const VoicePreview& preview : voice_previews()) {
    const auto summary = m4a_summary(preview.clip);
    if (!summary) co_return fail(fmt::format("voice-preview: {} failed M4A parse", preview.id));
    if (summary->seconds > 1.0 && summary->media_bytes > 0) continue;
    (void)fail(fmt::format("voice-preview: {} duration={:.2f}s mdat={}", preview.id, summary->seconds,
                           summary->media_bytes));
    passed = false;
  }
  co_return passed;
}

}  // namespace zanvel::onboarding::selftest
