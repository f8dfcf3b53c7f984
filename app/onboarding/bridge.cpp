#include "app/onboarding/bridge.h"

#include <fmt/format.h>

#include "app/onboarding/install.h"
#include "app/signin/signin.h"
#include "core/account/addresses.h"
#include "core/log/log.h"
#include "core/memory/repo.h"
#include "core/plugins/plugin_manager.h"
#include "core/runtime/task.h"
#include "core/skills/catalogue.h"
#include "core/subagents/desk.h"
#include "core/subagents/vek.h"

namespace zanvel::onboarding_bridge {
namespace {

using onboarding::ModelPath;
using onboarding::OnboardingState;

bool counts_as_signed_in(const provider::AccountState& state) {
  return state.readiness == provider::AccountReadiness::Waitlisted || state.readiness == provider::AccountReadiness::Ready;
}

}  // namespace

bool Roads::usable(ModelPath path) const {
  switch (path) {
    case ModelPath::SignIn: return signed_in;
    case ModelPath::Local: return local_ready;
    case ModelPath::OwnKey: return own_key_ready;
  }
  return false;
}

Roads roads_from(const provider::AccountState* account, const provider::ProviderReadiness* readiness) {
  Roads roads;
  roads.signed_in = account != nullptr && counts_as_signed_in(*account);
  if (readiness != nullptr) {
    roads.local_ready = readiness->is_ready && readiness->uses_local;
    roads.own_key_ready = readiness->is_ready && readiness->uses_own_key_ready;
  }
  roads.can_talk = roads.signed_in || (readiness != nullptr && readiness->can_talk && readiness->is_ready);
  return roads;
}

SystemFacts system_facts() {
  SystemFacts facts;
  facts.chat_app_installed = subagents::desk_process::locate_app().has_value();
  facts.vek_installed = subagents::vek::find_binary();
  facts.extension_store = plugins::manager::store_in_this_build();
  for (const auto& entry : skills::catalogue_entries()) {
    if (!entry.guide) facts.unavailable_skills.insert(std::string(entry.id));
  }
  return facts;
}

OnboardingState seeded_state(const settings::SettingsStore& settings, bool signed_in, const SystemFacts& facts) {
  OnboardingState state;
  state.pickedAppLanguageCode = settings.get_string("appLanguage").value_or("en");
  state.pickedVoiceLanguageCode = settings.get_string("voiceLanguage").value_or("auto");
  state.pickedVoiceId = settings.get_string("voice").value_or("Aoede");
  state.addedToDock = settings.get_flag("showInDock").value_or(false);
  state.isSignedIn = signed_in;
  state.canTalk = signed_in;
  state.unavailableSkillIds = facts.unavailable_skills;
  state.zanvelChatInstalled = facts.chat_app_installed;
  state.vekInstalled = facts.vek_installed;
  state.chatAppInstallable = facts.extension_store || facts.chat_app_installed;
  if (account::cloud_sign_in(settings) == provider::CloudSignIn::NotInThisBuild) {
    state.signInUnavailable = std::string(signin::kNoCloudToSignIn);
  }
  if (!state.chatAppInstallable) state.subagentsStatus = std::string(onboarding_actions::kNoStoreStatus);
  return state;
}

void OnboardingBridge::load(shell::Shell& app, const std::filesystem::path& home, BridgeServices services,
                            SystemFacts facts) {
  if (app.states().get<OnboardingBridge>()) return;
  auto progress = onboarding::OnboardingProgress::load(home / onboarding::kProgressFileName);
  if (!services.memory) services.memory = memory::repo::open_memory_store(home);
  auto skills = skills::SkillsStore::open(home);
  std::optional<provider::AccountState> account;
  if (services.account) account = services.account->state();
  std::optional<provider::ProviderReadiness> readiness;
  if (services.provider) readiness = services.provider->readiness();
  const Roads roads = roads_from(account ? &*account : nullptr, readiness ? &*readiness : nullptr);
  OnboardingState state = seeded_state(*services.settings, roads.signed_in, facts);
  bool moved = false;
  (void)apply_roads(state, roads, moved);
  auto account_service = services.account;
  auto provider = services.provider;
  runtime::Runtime* runtime = services.runtime;
  auto bridge = std::make_shared<OnboardingBridge>(std::move(services), std::move(progress), std::move(state),
                                                   std::move(skills), std::move(facts));
  if (!app.states().manage(bridge)) return;
  if (runtime == nullptr) return;
  if (account_service) {
    auto receiver = account_service->subscribe();
    (void)receiver.borrow_and_update();
    runtime::spawn(runtime->executor(), run(app, std::move(receiver), provider));
  }
  if (provider) {
    auto readiness = provider->watch_readiness();
    (void)readiness.borrow_and_update();
    runtime::spawn(runtime->executor(), follow_readiness(app, std::move(readiness), account_service));
  }
}

OnboardingState OnboardingBridge::snapshot() const {
  std::lock_guard lock(state_mutex_);
  return state_.clone();
}

Roads OnboardingBridge::roads() const {
  std::optional<provider::AccountState> account;
  if (services_.account) account = services_.account->state();
  std::optional<provider::ProviderReadiness> readiness;
  if (services_.provider) readiness = services_.provider->readiness();
  return roads_from(account ? &*account : nullptr, readiness ? &*readiness : nullptr);
}

OnboardingState OnboardingBridge::replay_state(const OnboardingState& live) const {
  SystemFacts facts = facts_;
  facts.chat_app_installed = live.zanvelChatInstalled;
  facts.vek_installed = live.vekInstalled;
  const Roads now = roads();
  OnboardingState state = seeded_state(*services_.settings, now.signed_in, facts);
  state.canDrive = live.canDrive;
  state.microphoneMissing = live.microphoneMissing;
  bool moved = false;
  (void)apply_roads(state, now, moved);
  return state;
}

void emit_state(shell::Shell& app, const OnboardingState& state) {
  auto emitted = app.emit_all("onboarding-state", onboarding::state_json(state));
  if (!emitted) log::write_line("onboarding: emit state failed: " + emitted.error().message);
}

void change_and_emit(shell::Shell& app, const std::function<bool(OnboardingState&)>& change) {
  auto bridge = app.states().get<OnboardingBridge>();
  if (!bridge) return;
  auto copy = bridge->with_state([&](OnboardingState& state) -> std::optional<OnboardingState> {
    if (!change(state)) return std::nullopt;
    return state.clone();
  });
  if (copy) emit_state(app, *copy);
}

bool apply_roads(OnboardingState& state, const Roads& roads, bool& moved) {
  moved = false;
  const bool signed_in = roads.signed_in || roads.local_ready || roads.own_key_ready;
  const bool changed = state.isSignedIn != signed_in || state.canTalk != roads.can_talk;
  state.isSignedIn = signed_in;
  state.canTalk = roads.can_talk;
  if (state.waitingForModel && roads.usable(*state.waitingForModel)) {
    state.enter_permissions();
    moved = true;
  }
  return changed || moved;
}

}  // namespace zanvel::onboarding_bridge
