#include "app/onboarding_shots/onboarding_shots.h"

#include <iostream>
#include <system_error>

#include "app/commands/dispatch.h"
#include "app/commands/inputs.h"
#include "app/onboarding/bridge.h"
#include "app/onboarding/commands.h"
#include "app/onboarding/window.h"
#include "app/onboarding_shots/shot_plan.h"
#include "app/onboarding_shots/shot_walk.h"
#include "app/selftest/launcher.h"
#include "app/selftest/main_thread_task.h"
#include "app/startup/startup.h"
#include "core/account/open_account.h"

namespace zanvel::selftest::onboarding_shots {
namespace {

namespace fs = std::filesystem;
using Step = std::expected<void, std::string>;
using WindowPtr = std::shared_ptr<shell::Window>;

bool answered_here(std::string_view command) {
  return command == "onboarding_action" || command == "onboarding_state" || command == "onboarding_voice_preview";
}

// The running app's three page commands of the onboarding; any other command is unknown.
shell::InvokeHandler invoke_handler(const std::shared_ptr<commands::Dispatcher>& dispatcher) {
  return [dispatcher](shell::InvokeRequest request, shell::InvokeReply reply) {
    commands::Reply send = [reply](commands::CommandResult result) mutable { reply.send(std::move(result)); };
    const std::string name = request.command;
    if (!answered_here(name) || !dispatcher->handle(std::move(request), send)) {
      reply.send(std::unexpected(commands::not_found_error(name)));
    }
  };
}

std::shared_ptr<commands::Dispatcher> onboarding_dispatcher(runtime::Runtime& runtime) {
  auto table = std::make_shared<commands::CommandTable>();
  onboarding_actions::add_onboarding_commands(*table);
  return std::make_shared<commands::Dispatcher>(table, commands::CoreHandles{nullptr, nullptr, &runtime});
}

struct SetupInputs {
  fs::path home;
  std::shared_ptr<settings::SettingsStore> settings;
  runtime::Runtime* runtime = nullptr;
};

Step setup(shell::Shell& shell, const SetupInputs& inputs) {
  auto account = account::open_account(inputs.home, inputs.settings, inputs.runtime->executor(), account::TestMode::On);
  if (!account) return std::unexpected(account.error().message());
  onboarding_bridge::BridgeServices services;
  services.settings = inputs.settings;
  services.account = *account;
  services.runtime = inputs.runtime;
  onboarding_bridge::OnboardingBridge::load(shell, inputs.home, std::move(services));
  shell.states().manage(std::make_shared<app::HomeFolder>(app::HomeFolder{inputs.home}));
  shell.states().manage(inputs.settings);
  shell.states().manage(std::move(*account));
  return {};
}

Step set_bridge_state(const AppHandle& app, const onboarding::OnboardingState& state) {
  auto bridge = app.state<onboarding_bridge::OnboardingBridge>();
  if (!bridge) return std::unexpected("onboarding bridge unavailable");
  bridge->with_state([&state](onboarding::OnboardingState& held) { held = state; });
  return {};
}

// The first step in screenshot mode without the jumper, as the address of the page tells it.
std::expected<WindowPtr, std::string> open_window(const AppHandle& app) {
  return on_main_thread<WindowPtr>(app, "schedule onboarding open", "receive onboarding window",
                                   [](shell::Shell& shell) -> TaskReply<WindowPtr> {
                                     return onboarding_actions::open_onboarding_window(
                                         shell, onboarding::Stage::pre_sign_in(onboarding::PreSignInStep::WhatIsZanvel),
                                         onboarding::OnboardingStep::WhatIsZanvel, true, false);
                                   });
}

}  // namespace

boost::asio::awaitable<bool> run(SelftestContext context) {
  const fs::path folder = shots_folder(context.args, context.home);
  std::error_code made;
  fs::create_directories(folder, made);
  if (made) {
    std::cerr << "onboarding-shots: create_dir_all failed: " << made.message() << '\n';
    co_return false;
  }
  auto dispatcher = onboarding_dispatcher(*context.runtime);
  SetupInputs inputs{context.home, context.settings, context.runtime};
  WindowedTest test;
  test.name = std::string(kSelftestName);
  test.invoke = invoke_handler(dispatcher);
  test.setup = [dispatcher, inputs](shell::Shell& shell, const StartBody&) -> Step {
    dispatcher->attach_app(shell);
    return setup(shell, inputs);
  };
  test.body = [folder](const AppHandle& app) {
    WalkLinks links{[&app](const onboarding::OnboardingState& state) { return set_bridge_state(app, state); },
                    [&app] { return open_window(app); }};
    return run_steps(app, folder, links);
  };
  co_return run_windowed(std::move(test));
}

}  // namespace zanvel::selftest::onboarding_shots
