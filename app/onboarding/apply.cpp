#include "app/onboarding/apply.h"

#include <fmt/format.h>

#include "app/dashboard/dashboard_state.h"
#include "app/dashboard/dashboard_window.h"
#include "app/onboarding/hello.h"
#include "app/onboarding/install.h"
#include "app/onboarding/mic_switch.h"
#include "app/onboarding/permissions.h"
#include "app/onboarding/window.h"
#include "app/signin/signin.h"
#include "app/tray/shortcut.h"
#include "core/log/log.h"
#include "core/onboarding/apply.h"
#include "core/onboarding/seeding.h"
#include "core/runtime/task.h"

namespace zanvel::onboarding_actions {
namespace {

using onboarding::OnboardingState;
using onboarding_bridge::OnboardingBridge;

class AppPorts final : public onboarding::ActionPorts {
 public:
  AppPorts(shell::Shell& app, OnboardingBridge& bridge) : app_(app), bridge_(bridge) {}

  void write_setting(std::string_view key, nlohmann::json value) override {
    auto written = bridge_.services().settings->set(key, std::move(value));
    if (!written) log::write_line(fmt::format("onboarding: setting {} not saved: {}", key, written.error().message()));
  }
  void set_voice_language(std::string_view code) override {
    auto written = settings::set_voice_language(*bridge_.services().settings, code);
    if (!written) log::write_line("onboarding: setting voiceLanguage not saved: " + written.error().message());
  }
  std::optional<std::string> update_dock_shortcut(bool in_dock) override {
    auto updated =
        shortcut::update_desktop_shortcut(in_dock ? shortcut::DockPresence::Shown : shortcut::DockPresence::Hidden);
    if (!updated) return updated.error();
    return std::nullopt;
  }
  void save_skills(const std::vector<std::string>& ids) override {
    // The dashboard's store, when there is one, so that the process keeps one list of skills.
    std::expected<void, skills::SkillsError> saved;
    auto dash = app_.states().get<dashboard::DashboardState>();
    if (dash && dash->skills) {
      std::lock_guard lock(dash->skills->mutex);
      saved = dash->skills->store.save(ids);
    } else {
      saved = bridge_.with_skills([&](skills::SkillsStore& store) { return store.save(ids); });
    }
    if (!saved) log::write_line("onboarding: skills not saved: " + saved.error().message);
  }
  void save_interview(const std::vector<onboarding::InterviewPair>& pairs) override {
    onboarding::save_interview_answers(pairs, *bridge_.services().memory);
  }
  void clear_completion() override {
    bridge_.with_progress([](onboarding::OnboardingProgress& progress) {
      progress.completedAt.reset();
      auto saved = progress.save();
      if (!saved) log::write_line("onboarding: replay save failed: " + saved.error().message);
    });
  }
  bool is_signed_in() override { return bridge_.roads().signed_in; }
  bool model_path_ready(onboarding::ModelPath path) override { return bridge_.roads().usable(path); }
  bool check_permission(onboarding::OnboardingPermission permission) override {
    return onboarding_actions::check_permission(app_, permission);
  }

 private:
  shell::Shell& app_;
  OnboardingBridge& bridge_;
};

// A sign-in that could not start leaves its reason in the state.
void start_follow_up(shell::Shell& app, OnboardingBridge& bridge, onboarding::FollowUp follow_up) {
  switch (follow_up) {
    case onboarding::FollowUp::None: return;
    case onboarding::FollowUp::BrowserSignIn:
      if (auto started = signin::start_browser_signin(app); !started) {
        bridge.with_state([&](OnboardingState& state) { onboarding::sign_in_failed(state, started.error()); });
      }
      return;
    case onboarding::FollowUp::AccountPage: dashboard::open_dashboard(app, std::string("account")); return;
    case onboarding::FollowUp::ChatInstall:
      if (runtime::Runtime* runtime = bridge.services().runtime) {
        runtime::spawn(runtime->executor(), background_chat_install(app));
      }
      return;
  }
}

// The typed hello goes to the chat model; its answer comes back to the state later.
void start_typed_hello(shell::Shell& app, OnboardingBridge& bridge, std::string typed) {
  runtime::Runtime* runtime = bridge.services().runtime;
  if (runtime == nullptr) return;
  runtime::spawn(runtime->executor(), answer_typed_hello(app, bridge.services().provider, std::move(typed)));
}

}  // namespace

void record_completion(OnboardingBridge& bridge) {
  bridge.with_progress([&](onboarding::OnboardingProgress& progress) {
    progress.mark_completed();
    auto saved = progress.save();
    if (!saved) {
      log::write_line("onboarding: completion not saved: " + saved.error().message);
      return;
    }
    onboarding::seed_core_memory(*bridge.services().settings, *bridge.services().memory);
  });
}

OnboardingState apply_action(shell::Shell& app, OnboardingBridge& bridge, const onboarding::OnboardingAction& action) {
  AppPorts ports(app, bridge);
  onboarding::ActionDecisions decisions;
  onboarding::Stage before;
  OnboardingState snapshot = bridge.with_state([&](OnboardingState& state) {
    before = state.stage;
    decisions = onboarding::apply_to_state(state, action, ports);
    if (std::holds_alternative<onboarding::action::Replay>(action)) state = bridge.replay_state(state);
    return state.clone();
  });
  if (decisions.record_completion) record_completion(bridge);
  start_follow_up(app, bridge, decisions.follow_up);
  if (decisions.typed_hello) start_typed_hello(app, bridge, std::move(*decisions.typed_hello));
  if (decisions.follow_up == onboarding::FollowUp::BrowserSignIn) {
    snapshot = bridge.with_state([](OnboardingState& state) { return state.clone(); });
  }
  if (!decisions.close_window && onboarding::stage_changed_size(before, snapshot.stage)) {
    schedule_resize(app, snapshot.stage, snapshot.showStepJumper);
  }
  set_on_top(app, !snapshot.waitingForModel.has_value());
  send_mic_check(app, !decisions.close_window && at_mic_check(snapshot));
  onboarding_bridge::emit_state(app, snapshot);
  if (decisions.close_window) close_onboarding_window(app);
  return snapshot;
}

}  // namespace zanvel::onboarding_actions
