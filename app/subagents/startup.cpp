#include "app/subagents/startup.h"

#include "app/chat_window/chat_window.h"
#include "app/dashboard/dashboard_state.h"
#include "app/subagents/island_observer.h"
#include "app/subagents/screen_screenshot.h"
#include "core/agent/shared_services.h"
#include "core/agent_bridge/bridge.h"
#include "core/connections/services.h"
#include "core/runtime/task.h"
#include "core/subagents/connection_service.h"
#include "core/subagents/job_file.h"
#include "core/subagents/registry.h"
#include "core/subagents/zoo.h"

namespace zanvel::app::subagents {
namespace {

namespace core_subagents = zanvel::subagents;

std::shared_ptr<core_subagents::Subagents> registry_of(StartupState& state) {
  return state.shell->states().get<core_subagents::Subagents>();
}

// Keeps the outside-session follower for the life of the shell's states.
struct SessionFollower {
  runtime::AbortOnDrop<void> task;
};

std::shared_ptr<const files::HomeGuard> home_guard() {
  auto home = files::home_folder();
  if (!home) return nullptr;
  return std::make_shared<files::HomeGuard>(files::HomeGuard::for_home(*home));
}

}  // namespace

std::expected<void, std::string> create_job_store(StartupState& state) {
  auto registry = core_subagents::jobs::store_at(state.home, state.settings, *state.runtime);
  state.shell->states().manage(registry);
  auto guard = home_guard();
  if (!guard) return std::unexpected(std::string("subagents: no home folder for the project guard"));
  auto service = std::make_shared<core_subagents::SubagentConnections>(registry, std::move(guard));
  if (auto dashboard = state.shell->states().get<dashboard::DashboardState>(); dashboard && dashboard->services) {
    dashboard->services->connections->subagents = service;
    if (dashboard->services->bridge) dashboard->services->bridge->bridge()->set_subagents(registry);
  }
  if (auto chat = state.shell->states().get<ChatConnections>(); chat && chat->services) chat->services->subagents = service;
  return {};
}

std::expected<void, std::string> install_screenshot_port(StartupState& state) {
  auto registry = registry_of(state);
  if (!registry || !state.screen) return {};
  registry->set_screenshot(std::make_shared<ScreenScreenshot>(*state.runtime, state.screen));
  return {};
}

std::expected<void, std::string> install_island_observer(StartupState& state) {
  auto registry = registry_of(state);
  auto heads = state.shell->states().get<island::IslandHeadManager>();
  if (!registry || !heads) return {};
  registry->set_observer(std::make_shared<IslandObserver>(std::move(heads)));
  return {};
}

std::expected<void, std::string> restore_jobs(StartupState& state) {
  auto registry = registry_of(state);
  if (!registry) return std::unexpected(std::string("no job registry"));
  core_subagents::jobs::restore(*registry);
  return {};
}

std::expected<void, std::string> follow_outside_sessions(StartupState& state) {
  auto registry = registry_of(state);
  auto dashboard = state.shell->states().get<dashboard::DashboardState>();
  if (!registry || !dashboard || !dashboard->services || !dashboard->services->bridge) {
    return std::unexpected(std::string("no job registry or agent bridge"));
  }
  auto feed = dashboard->services->bridge->bridge()->sessions_feed();
  auto follower = std::make_shared<SessionFollower>();
  follower->task = runtime::AbortOnDrop<void>(
      runtime::spawn(*state.runtime, core_subagents::zoo::follow_sessions(registry, std::move(feed))));
  state.shell->states().manage(std::move(follower));
  return {};
}

}  // namespace zanvel::app::subagents
