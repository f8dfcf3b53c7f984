#include "core/connections/subagent_tools.h"

#include <fmt/format.h>

#include "core/connections/dispatch.h"

namespace zanvel::connections {
namespace {

bool is_true(const Json& args, const char* key) {
  if (!args.is_object()) return false;
  const auto it = args.find(key);
  return it != args.end() && it->is_boolean() && it->get<bool>();
}

std::vector<std::string> string_items(const Json& args, const char* key) {
  std::vector<std::string> items;
  if (!args.is_object()) return items;
  const auto it = args.find(key);
  if (it == args.end() || !it->is_array()) return items;
  for (const auto& item : *it) {
    if (item.is_string()) items.push_back(item.get<std::string>());
  }
  return items;
}

// Each attachment must pass the file tools' guard; the resolved paths are handed on.
std::expected<std::vector<std::string>, std::string> guard_files(
    const std::vector<std::string>& requested, const files::HomeGuard& guard) {
  std::vector<std::string> resolved;
  for (const auto& file : requested) {
    auto path = guard.resolve(file);
    if (!path) return std::unexpected(fmt::format("Can't attach {}: {}", file, path.error()));
    resolved.push_back(path->string());
  }
  return resolved;
}

}  // namespace

boost::asio::awaitable<Json> list_projects(SubagentService& service) {
  auto projects = co_await service.list_projects();
  if (!projects) {
    co_return Json{{"error", fmt::format("The project list could not be read: {} Tell the user the "
                                         "lookup failed; list_files on ~/projects still shows "
                                         "their folders.",
                                         projects.error())}};
  }
  Json list = Json::array();
  for (const auto& project : *projects) {
    list.push_back(Json{{"name", project.name}, {"folder", project.folder}});
  }
  if (list.empty()) {
    co_return Json{{"projects", std::move(list)},
                   {"message", "Zanvel Agents Chat has no projects yet."}};
  }
  co_return Json{{"projects", std::move(list)}};
}

boost::asio::awaitable<Json> hand_off_task(const Json& args, SubagentService& service,
                                           const files::HomeGuard* guard) {
  auto attachments = guard_files(string_items(args, "files"), *guard);
  if (!attachments) co_return files::error_result(attachments.error());
  HandOffRequest request;
  request.goal = get_str(args, "goal");
  request.folder = get_str(args, "folder");
  request.agent = get_str(args, "agent");
  request.new_project = get_str(args, "new_project");
  request.files = std::move(*attachments);
  request.casual = get_str(args, "kind") == "casual";
  request.screenshot = is_true(args, "screenshot");
  request.file_manager_selection = is_true(args, "finder_selection");
  request.draft = is_true(args, "draft");
  co_return co_await service.hand_off(std::move(request));
}

Json agents_operation_request(std::string_view tool, const Json& args) {
  if (tool == "zanvel_agents_tasks") {
    const std::string id = get_str(args, "id");
    if (id.empty()) return Json{{"op", "tasks"}};
    return Json{{"op", "read"}, {"id", id}, {"limit", 8}};
  }
  if (tool == "zanvel_agents_reply") {
    return Json{{"op", "reply"}, {"id", get_str(args, "id")}, {"text", get_str(args, "text")}};
  }
  Json answers = Json::array();
  if (args.is_object() && args.contains("answers")) answers = args["answers"];
  return Json{{"op", "answer"}, {"id", get_str(args, "id")}, {"answers", std::move(answers)}};
}

}  // namespace zanvel::connections
