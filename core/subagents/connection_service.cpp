#include "core/subagents/connection_service.h"

#include "core/subagents/desk.h"
#include "core/subagents/handoff.h"
#include "core/subagents/serve.h"

namespace zanvel::subagents {

std::optional<connections::AgentsLaunch> SubagentConnections::locate_desk() {
  auto desk = desk::locate(*registry_);
  if (!desk || desk->command.empty()) return std::nullopt;
  return connections::AgentsLaunch{desk->command.front(),
                                   std::vector<std::string>(desk->command.begin() + 1, desk->command.end())};
}

boost::asio::awaitable<connections::CommandOutput> SubagentConnections::run_thread_command(
    std::chrono::seconds limit, connections::AgentsLaunch launch, std::vector<std::string> args) {
  auto desk = desk::locate(*registry_);
  if (!desk) co_return connections::CommandOutput{"", std::string(desk::kNotInstalled), -1, false};
  desk->command = {launch.program};
  desk->command.insert(desk->command.end(), launch.base_args.begin(), launch.base_args.end());
  auto output = co_await desk::run_thread_command(*desk, limit, std::move(args));
  co_return connections::CommandOutput{std::move(output.standard_output), std::move(output.standard_error),
                                       output.code, output.success};
}

bool SubagentConnections::app_installed() { return desk_process::locate_app().has_value(); }

boost::asio::awaitable<std::expected<std::vector<connections::ProjectRecord>, std::string>>
SubagentConnections::list_projects() {
  auto projects = co_await threads::list_projects(*registry_);
  if (!projects) co_return std::unexpected(projects.error());
  std::vector<connections::ProjectRecord> records;
  for (const auto& project : *projects) records.push_back({project.title, project.workspace_root});
  co_return records;
}

boost::asio::awaitable<connections::Json> SubagentConnections::hand_off(connections::HandOffRequest request) {
  handoff::HandOffArgs args;
  args.goal = std::move(request.goal);
  args.folder = std::move(request.folder);
  args.agent = std::move(request.agent);
  args.new_project = std::move(request.new_project);
  args.files = std::move(request.files);
  args.casual = request.casual;
  args.screenshot = request.screenshot;
  args.finder_selection = request.file_manager_selection;
  args.draft = request.draft;
  args.folder_guard = guard_;
  co_return co_await handoff::hand_off(std::move(args), registry_);
}

boost::asio::awaitable<connections::Json> SubagentConnections::serve(connections::Json request) {
  co_return co_await serve::run(registry_, std::move(request));
}

}  // namespace zanvel::subagents
