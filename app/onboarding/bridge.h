// The onboarding bridge: the one shared object of the first-run flow in the desktop process. It
// owns the view state and the saved progress behind their own mutexes, holds the settings,
// account and memory handles that applying actions needs, and is a managed state of the shell.
// Its task follows the account's sign-in and the model readiness. Safe from any thread; never
// holds two of its mutexes at once except state then skills, or state then progress.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>

#include <boost/asio/awaitable.hpp>

#include "app/shell/shell.h"
#include "core/account/account_service.h"
#include "core/memory/store.h"
#include "core/onboarding/progress.h"
#include "core/onboarding/state.h"
#include "core/provider/provider_store.h"
#include "core/runtime/runtime.h"
#include "core/settings/settings_store.h"
#include "core/skills/skills_store.h"

namespace zanvel::onboarding_bridge {

struct BridgeServices {
  std::shared_ptr<settings::SettingsStore> settings;
  // None where the program runs without an account service.
  std::shared_ptr<account::AccountService> account;
  // None without a provider store: the local and own-key roads then never count as ready.
  std::shared_ptr<provider::Provider> provider;
  std::shared_ptr<memory::MemoryStore> memory;
  // Where the bridge's task and the background installs run; outlives the bridge.
  runtime::Runtime* runtime = nullptr;
};

// Which model roads work now.
struct Roads {
  bool signed_in = false;
  bool local_ready = false;
  bool own_key_ready = false;
  // The voice agent has a model to talk through.
  bool can_talk = false;
  bool usable(onboarding::ModelPath path) const;
  friend bool operator==(const Roads&, const Roads&) = default;
};
Roads roads_from(const provider::AccountState* account, const provider::ProviderReadiness* readiness);

// What the system reports about itself when the bridge is built.
struct SystemFacts {
  bool chat_app_installed = false;
  bool vek_installed = false;
  bool extension_store = true;
  std::set<std::string> unavailable_skills;
};
SystemFacts system_facts();

class OnboardingBridge {
 public:
  OnboardingBridge(BridgeServices services, onboarding::OnboardingProgress progress, onboarding::OnboardingState state,
                   skills::SkillsStore skills, SystemFacts facts = {})
      : services_(std::move(services)), facts_(std::move(facts)), progress_(std::move(progress)),
        state_(std::move(state)), skills_(std::move(skills)) {}

  // Builds the bridge from <home>/onboarding.json, the settings and the system, registers it
  // (the first registration wins) and starts its task on `runtime`.
  static void load(shell::Shell& app, const std::filesystem::path& home, BridgeServices services,
                   SystemFacts facts = system_facts());

  const BridgeServices& services() const { return services_; }

  // A copy of the live state.
  onboarding::OnboardingState snapshot() const;

  // Runs `change` on the live state under its lock; returns what it returns.
  template <class Change>
  auto with_state(Change&& change) {
    std::lock_guard lock(state_mutex_);
    return change(state_);
  }
  template <class Change>
  auto with_progress(Change&& change) {
    std::lock_guard lock(progress_mutex_);
    return change(progress_);
  }
  template <class Change>
  auto with_skills(Change&& change) {
    std::lock_guard lock(skills_mutex_);
    return change(skills_);
  }

  // The model roads as the account and the provider store report them now.
  Roads roads() const;

  // The state a replay starts from: seeded again from the settings, the system facts and the
  // model roads, as the first run was; what `live` learnt of the system since is kept. Takes no
  // lock of the bridge.
  onboarding::OnboardingState replay_state(const onboarding::OnboardingState& live) const;

 private:
  BridgeServices services_;
  SystemFacts facts_;
  mutable std::mutex progress_mutex_;
  onboarding::OnboardingProgress progress_;
  mutable std::mutex state_mutex_;
  onboarding::OnboardingState state_;
  std::mutex skills_mutex_;
  skills::SkillsStore skills_;
};

// The state from the defaults, the settings and the system facts.
onboarding::OnboardingState seeded_state(const settings::SettingsStore& settings, bool signed_in,
                                         const SystemFacts& facts);

// Emits "onboarding-state" with `state` to every page; a failure is logged.
void emit_state(shell::Shell& app, const onboarding::OnboardingState& state);

// Locks the state for `change`; when it returns true, copies the state, unlocks and emits the
// copy. Nothing happens without a registered bridge.
void change_and_emit(shell::Shell& app, const std::function<bool(onboarding::OnboardingState&)>& change);



// The roads as the state shows them: isSignedIn while any road is usable, canTalk while the user
// can talk; the card is entered when the road the page waits for became usable. True when the
// state changed; `moved` when the stage moved.
bool apply_roads(onboarding::OnboardingState& state, const Roads& roads, bool& moved);

// Until the account's state channel closes: follows its sign-ins (the readiness read with each).
boost::asio::awaitable<void> run(shell::Shell& app, runtime::WatchReceiver<provider::AccountState> account,
                                 std::shared_ptr<provider::Provider> provider);
// Until the readiness watch closes: follows the model readiness (the account read with each).
boost::asio::awaitable<void> follow_readiness(shell::Shell& app,
                                              runtime::WatchReceiver<provider::ProviderReadiness> readiness,
                                              std::shared_ptr<account::AccountService> account);

}  // namespace zanvel::onboarding_bridge
