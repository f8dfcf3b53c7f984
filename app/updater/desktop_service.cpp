#include "app/updater/desktop_service.h"

#include "app/dashboard/dashboard_state.h"
#include "app/island/live_state.h"
#include "app/startup/links.h"
#include "app/updater/restart.h"
#include "app/updater/service.h"
#include "app/updater/service_config.h"
#include "app/voice_bridge/voice_bridge.h"
#include "core/account/account_service.h"
#include "core/subagents/registry.h"

namespace zanvel::updater_service {
namespace {

Activity desktop_activity(shell::Shell& app, const app::PlatformPorts* ports) {
  Activity activity;
  if (ports && ports->activity) {
    activity.presence = [port = ports->activity] { return port->presence(); };
  }
  activity.onboarding_unfinished = [&app] {
    auto onboarding = app.states().get<app::OnboardingBusyCheck>();
    return onboarding && onboarding->busy && onboarding->busy(app);
  };
  activity.voice_agent_busy = [&app] {
    auto voice = app.states().get<voice_bridge::VoiceState>();
    return voice && voice->agent.state().phase != agent::AgentPhase::Idle;
  };
  activity.agent_jobs_busy = [&app] {
    auto registry = app.states().get<zanvel::subagents::Subagents>();
    return registry && zanvel::subagents::jobs::any_unsettled(*registry);
  };
  return activity;
}

void place_island_nudge(shell::Shell& app, const std::string& text, bool force) {
  auto live = app.states().get<island::LiveAppState>();
  if (!live) return;
  live->update([&](island::AppState& state) {
    if (force || state.nudge.empty()) state.nudge = text;
  });
}

std::expected<updater::LinuxInstallPaths, updater::UpdateError> user_install_paths(
    const settings::SettingsStore& settings) {
  auto paths = updater::LinuxInstallPaths::for_user();
  if (paths && settings.get_flag("launchAtLogin") == false) paths->start_at_login = updater::StartAtLogin::Off;
  return paths;
}

}  // namespace

std::expected<void, std::string> start(const DesktopInputs& inputs) {
  shell::Shell& app = *inputs.app;
  auto dashboard = app.states().get<dashboard::DashboardState>();
  if (!dashboard || !dashboard->updates) return std::unexpected(std::string("no dashboard state"));
  ServiceParts parts;
  parts.runtime = inputs.runtime;
  parts.home = inputs.home;
  parts.settings = inputs.settings;
  parts.status = dashboard->updates;
  parts.plugins = dashboard->plugins;
  parts.release_key = built_in_release_key();
  parts.activity = desktop_activity(app, inputs.ports);
  parts.place_nudge = [&app](const std::string& text, bool force) { place_island_nudge(app, text, force); };
  parts.install_paths = [settings = inputs.settings] { return user_install_paths(*settings); };
  parts.start_installed = [](const std::filesystem::path& program) { restart_into(program); };
  auto service = Service::create(std::move(parts));
  app.states().manage(service);
  auto account = app.states().get<account::AccountService>();
  service->start(account ? &account->sealed().pin_state() : nullptr);
  return {};
}

}  // namespace zanvel::updater_service
