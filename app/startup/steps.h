// The start-up steps, one function each, in the order startup_steps() runs them. Main thread only.
#pragma once

#include <expected>
#include <string>

#include "app/startup/startup.h"

namespace zanvel::app::steps {

std::expected<void, std::string> resolve_home_folder(StartupState& state);
std::expected<void, std::string> open_log(StartupState& state);
std::expected<void, std::string> set_taskbar_identity(StartupState& state);
std::expected<void, std::string> open_settings(StartupState& state);
// The process's one secret store: the provider store, the shared services and the chat read it.
std::expected<void, std::string> open_secret_store(StartupState& state);
std::expected<void, std::string> open_account(StartupState& state);
std::expected<void, std::string> load_provider_store(StartupState& state);
std::expected<void, std::string> build_island_state(StartupState& state);
// The onboarding's bridge (a managed state) with its tray entry, busy check and practice report.
std::expected<void, std::string> build_onboarding_bridge(StartupState& state);
// The confirmation cards of issue reports, a managed state.
std::expected<void, std::string> build_issue_cards(StartupState& state);
// The dashboard's shared services: provider, memory store, SharedServices and the cloud context.
std::expected<void, std::string> build_dashboard_state(StartupState& state);
// The app's one plugin manager, held by the dashboard state, with the installed list read.
std::expected<void, std::string> start_plugin_manager(StartupState& state);
std::expected<void, std::string> build_chat_state(StartupState& state);
// The port bundle and, with it, the screen service (a managed state).
std::expected<void, std::string> build_platform_ports(StartupState& state);
// The writer service and its managed WriterBridge, over the bundle's field port.
std::expected<void, std::string> build_writer_state(StartupState& state);
// The writer's view publisher and, with the platform bundle, its field-face tick.
std::expected<void, std::string> start_writer_bridge(StartupState& state);
// Opens activity.sqlite and starts the capture service on the bundle's activity port.
std::expected<void, std::string> start_capture(StartupState& state);
// The drawing engine of the draw tools; its overlay window opens for a drawing.
std::expected<void, std::string> start_ink_overlay(StartupState& state);
std::expected<void, std::string> start_voice_bridge(StartupState& state);
// The talk key's driver; none without the platform bundle.
std::expected<void, std::string> start_talk_listener(StartupState& state);
std::expected<void, std::string> register_managed_states(StartupState& state);
// The bridge server on <home>/agent-bridge.sock and the island's prompt answers to the bridge.
std::expected<void, std::string> start_agent_bridge(StartupState& state);
std::expected<void, std::string> install_tray(StartupState& state);
// The update check schedule, the away install and the cloud's update notice.
std::expected<void, std::string> start_updater(StartupState& state);
std::expected<void, std::string> open_island(StartupState& state);
// The launch decision: opens the onboarding window unless it was completed.
std::expected<void, std::string> start_onboarding(StartupState& state);
// proactive.json's store with the desktop sink, the user's model and the memory for recall, and
// its scheduler's ticks.
// Gives the dashboard's permission facts their checks (which also tell the onboarding whether a
// microphone was found) and runs them once.
std::expected<void, std::string> start_permission_checks(StartupState& state);
std::expected<void, std::string> start_proactive(StartupState& state);
// The watch on call apps' recording streams and the meeting session it drives.
std::expected<void, std::string> start_call_watch(StartupState& state);
std::expected<void, std::string> start_tray_refresh(StartupState& state);
// The cloud coding record as a managed state, and its first run with the current sign-in.
std::expected<void, std::string> start_cloud_coding(StartupState& state);
std::expected<void, std::string> register_link_handler(StartupState& state);
std::expected<void, std::string> handle_launch_links(StartupState& state);
std::expected<void, std::string> log_launched(StartupState& state);

}  // namespace zanvel::app::steps
