#include <fmt/format.h>

#include "core/subagents/serve.h"

namespace zanvel::subagents::threads {

boost::asio::awaitable<std::expected<std::vector<desk::DeskProject>, std::string>> list_projects(Subagents& registry) {
  auto desk = desk::locate(registry);
  if (!desk) co_return std::unexpected(std::string(desk::kNotInstalled));
  co_return co_await desk::list_projects(*desk);
}

boost::asio::awaitable<Json> list_projects_tool(Subagents& registry) {
  auto projects = co_await list_projects(registry);
  if (!projects) {
    co_return Json{{"error", fmt::format("The project list could not be read: {} Tell the user the lookup failed; "
                                         "list_files on ~/projects still shows their folders.",
                                         projects.error())}};
  }
  Json list = Json::array();
  for (const auto& project : *projects) list.push_back(Json{{"folder", project.workspace_root}, {"name", project.title}});
  if (list.empty()) co_return Json{{"message", "Zanvel Agents Chat has no projects yet."}, {"projects", Json::array()}};
  co_return Json{{"projects", std::move(list)}};
}

}  // namespace zanvel::subagents::threads
