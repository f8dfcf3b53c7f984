#include "app/startup/startup.h"

#include <fmt/format.h>

#include "app/startup/steps.h"
#include "app/subagents/startup.h"
#include "core/log/log.h"

namespace zanvel::app {

std::vector<StartupStep> startup_steps() {
  return {
      {"home folder", OnFailure::Stop, steps::resolve_home_folder},
      {"log", OnFailure::Log, steps::open_log},
      {"taskbar identity", OnFailure::Log, steps::set_taskbar_identity},
      {"settings", OnFailure::Stop, steps::open_settings},
      {"secret store", OnFailure::Log, steps::open_secret_store},
      {"account", OnFailure::Stop, steps::open_account},
      {"provider store", OnFailure::Stop, steps::load_provider_store},
      {"island state", OnFailure::Stop, steps::build_island_state},
      {"issue cards", OnFailure::Log, steps::build_issue_cards},
      {"onboarding bridge", OnFailure::Log, steps::build_onboarding_bridge},
      {"dashboard state", OnFailure::Stop, steps::build_dashboard_state},
      {"plugin manager", OnFailure::Log, steps::start_plugin_manager},
      {"chat state", OnFailure::Stop, steps::build_chat_state},
      {"platform ports", OnFailure::Log, steps::build_platform_ports},
      {"subagent jobs", OnFailure::Log, subagents::create_job_store},
      {"subagent screenshots", OnFailure::Log, subagents::install_screenshot_port},
      {"subagent observer", OnFailure::Log, subagents::install_island_observer},
      {"subagent restore", OnFailure::Log, subagents::restore_jobs},
      {"subagent sessions", OnFailure::Log, subagents::follow_outside_sessions},
      {"writer state", OnFailure::Stop, steps::build_writer_state},
      {"writer bridge", OnFailure::Log, steps::start_writer_bridge},
      {"managed states", OnFailure::Stop, steps::register_managed_states},
      {"agent bridge", OnFailure::Log, steps::start_agent_bridge},
      {"cloud coding", OnFailure::Log, steps::start_cloud_coding},
      {"capture", OnFailure::Log, steps::start_capture},
      {"ink overlay", OnFailure::Log, steps::start_ink_overlay},
      {"voice bridge", OnFailure::Stop, steps::start_voice_bridge},
      {"talk listener", OnFailure::Log, steps::start_talk_listener},
      {"tray", OnFailure::Log, steps::install_tray},
      {"updater", OnFailure::Log, steps::start_updater},
      {"island window", OnFailure::Stop, steps::open_island},
      {"onboarding", OnFailure::Log, steps::start_onboarding},
      {"permission checks", OnFailure::Log, steps::start_permission_checks},
      {"proactive scheduler", OnFailure::Log, steps::start_proactive},
      {"call watch", OnFailure::Log, steps::start_call_watch},
      {"tray refresh", OnFailure::Log, steps::start_tray_refresh},
      {"link handler", OnFailure::Log, steps::register_link_handler},
      {"launch links", OnFailure::Log, steps::handle_launch_links},
      {"launched", OnFailure::Log, steps::log_launched},
  };
}

std::expected<void, std::string> run_steps(StartupState& state, std::span<const StartupStep> steps) {
  for (const StartupStep& step : steps) {
    auto done = step.run(state);
    if (done) {
      continue;
    }
    if (step.on_failure == OnFailure::Stop) {
      return std::unexpected(done.error());
    }
    log::write_line(fmt::format("app: {} failed: {}", step.name, done.error()));
  }
  return {};
}

std::expected<void, std::string> setup(StartupState& state) {
  std::vector<StartupStep> steps = startup_steps();
  return run_steps(state, steps);
}

}  // namespace zanvel::app
