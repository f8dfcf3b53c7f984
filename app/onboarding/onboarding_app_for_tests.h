// The onboarding over a real shell, as the window tests need it: the onboarding's commands and
// the report of where its page draws, the settings of a scratch home and the bridge loaded over
// them. Main thread only.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/commands/dispatch.h"
#include "app/context/context.h"
#include "app/island/island_window.h"
#include "app/onboarding/bridge.h"
#include "app/onboarding/commands.h"
#include "app/onboarding/launch.h"
#include "app/onboarding/ready.h"
#include "app/shell/pump_for_tests.h"
#include "core/runtime/runtime.h"
#include "core/settings/settings_store.h"
#include "core/util/test_scratch.h"

namespace zanvel::onboarding_actions::testing {

class OnboardingApp {
 public:
  // Builds it; `failure()` names the part that could not be made.
  OnboardingApp() {
    auto record = context::build_context();
    if (!record) {
      fail("no app context");
      return;
    }
    auto runtime = runtime::Runtime::create({1, 1});
    if (!runtime) {
      fail("no runtime");
      return;
    }
    runtime_ = std::move(*runtime);
    auto table = std::make_shared<commands::CommandTable>();
    add_onboarding_commands(*table);
    island::add_set_interactive(*table);
    auto dispatcher =
        std::make_shared<commands::Dispatcher>(table, commands::CoreHandles{nullptr, nullptr, runtime_.get()});
    auto built = shell::Shell::create(context::shell_config(std::move(*record), commands::invoke_handler(dispatcher)));
    if (!built) {
      fail("no shell: " + built.error().message);
      return;
    }
    app_ = std::move(*built);
    dispatcher->attach_app(*app_);
    auto settings = settings::SettingsStore::open(home_.path(), {});
    if (!settings) {
      fail("no settings");
      return;
    }
    onboarding_bridge::BridgeServices services;
    services.settings = *settings;
    services.runtime = runtime_.get();
    onboarding_bridge::OnboardingBridge::load(*app_, home_.path(), std::move(services), {});
  }
  ~OnboardingApp() {
    if (runtime_) runtime_->shutdown();
    app_.reset();
  }
  OnboardingApp(const OnboardingApp&) = delete;
  OnboardingApp& operator=(const OnboardingApp&) = delete;

  // Starts the onboarding as the command line `args` asks and waits until its page reports itself
  // drawn: the window and the step it first drew, or no window when it never did.
  struct Opened {
    std::shared_ptr<shell::Window> window;
    std::string step;
  };
  Opened open_from_command_line(const std::vector<std::string>& args) {
    std::vector<ReadyEvent> ready;
    const auto listener = listen_onboarding_ready(*app_, [&](const ReadyEvent& event) { ready.push_back(event); });
    start_from_command_line(*app_, args);
    const bool drawn = shell::testing::pump_until([&] { return !ready.empty(); }, std::chrono::seconds(30));
    app_->unlisten(listener);
    if (!drawn) return {};
    return {app_->window("onboarding"), ready.front().step};
  }

  // Empty once every part was made.
  const std::string& failure() const { return failure_; }
  shell::Shell& app() { return *app_; }
  const util::testing::ScratchDir& home() const { return home_; }

 private:
  void fail(std::string why) { failure_ = std::move(why); }

  util::testing::ScratchDir home_;
  std::unique_ptr<runtime::Runtime> runtime_;
  std::unique_ptr<shell::Shell> app_;
  std::string failure_;
};

}  // namespace zanvel::onboarding_actions::testing
