#include <cmath>

#include "app/dashboard/pages.h"
#include "core/agent_bridge/bridge.h"
#include "core/settings/settings_store.h"
#include "core/subagents/vek.h"

namespace zanvel::dashboard {
namespace {

nlohmann::ordered_json session_rows(const DashboardState& dash) {
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  if (!dash.services || !dash.services->bridge) return rows;
  for (const agent_bridge::ConnectedSession& session : dash.services->bridge->bridge()->published_sessions()) {
    rows.push_back({{"id", session.session_id},
                    {"agent", session.agent},
                    {"title", session.title},
                    {"cwd", session.cwd},
                    {"surface", session.surface},
                    {"state", session.state},
                    {"paneId", session.pane_id}});
  }
  return rows;
}

}  // namespace

nlohmann::ordered_json agents_view(const DashboardState& dash) {
  std::optional<double> idle = dash.settings->get_number("agentIdleThresholdSeconds");
  // NaN is not greater than 0 either.
  double idle_seconds = idle && *idle > 0 ? *idle : kDefaultIdleThresholdSeconds;
  return {{"vekInstalled", subagents::vek::find_binary()},
          {"deskPath", dash.settings->get_string("deskPath").value_or(std::string(kDefaultDeskPath))},
          {"idleThresholdSeconds", idle_seconds},
          {"socketPath", (dash.home / "agent-bridge.sock").string()},
          {"sessions", session_rows(dash)}};
}

commands::CommandResult update_agents(const DashboardState& dash, std::optional<std::string> desk_path,
                                      std::optional<double> idle_threshold_seconds) {
  if (desk_path) {
    if (auto written = dash.settings->set("deskPath", *desk_path); !written) {
      return std::unexpected(written.error().message());
    }
  }
  if (idle_threshold_seconds) {
    if (auto written = dash.settings->set("agentIdleThresholdSeconds", *idle_threshold_seconds); !written) {
      return std::unexpected(written.error().message());
    }
  }
  return agents_view(dash);
}

}  // namespace zanvel::dashboard
