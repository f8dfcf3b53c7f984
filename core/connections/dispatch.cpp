#include "core/connections/dispatch.h"

#include <algorithm>
#include <array>

#include "core/connections/subagent_tools.h"

namespace zanvel::connections {
namespace {

constexpr std::array<std::string_view, 6> kGitHubTools = {"github_read",    "github_inbox",
                                                          "github_search",  "github_my_work",
                                                          "github_comment", "github_connect"};
constexpr std::array<std::string_view, 4> kCalendarChangeTools = {
    "calendar_find", "calendar_change", "calendar_delete", "calendar_connect"};
constexpr std::array<std::string_view, 6> kBridgeTools = {
    "agent_list_sessions", "agent_read_context",    "agent_send_prompt",
    "agent_stop",          "agent_answer_question", "ask_question"};

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

boost::asio::awaitable<std::optional<Json>> dispatch_subagent_tool(const std::string& name,
                                                                   const Json& args,
                                                                   ConnectionServices& services) {
  SubagentService& service = *services.subagents;
  if (name == "list_projects") co_return co_await list_projects(service);
  if (name == "hand_off_task") {
    std::optional<files::HomeGuard> own_guard;
    const files::HomeGuard* guard = services.file_guard.get();
    if (guard == nullptr) {
      auto home = files::home_folder();
      if (!home) co_return files::error_result(home.error());
      own_guard.emplace(files::HomeGuard::for_home(*home));
      guard = &*own_guard;
    }
    co_return co_await hand_off_task(args, service, guard);
  }
  if (name == "zanvel_agents_tasks" || name == "zanvel_agents_reply" ||
      name == "zanvel_agents_answer") {
    co_return co_await service.serve(agents_operation_request(name, args));
  }
  if (name == "list_agent_threads") co_return co_await list_agent_threads(args, service);
  if (name == "open_agent_thread") {
    const std::shared_ptr<LinkOpener> opener =
        services.opener ? services.opener : desktop_link_opener();
    co_return open_agent_thread(args, service, *opener);
  }
  co_return std::nullopt;
}

bool is_subagent_tool(std::string_view name) {
  static constexpr std::array<std::string_view, 7> kNames = {
      "list_projects",        "hand_off_task",      "zanvel_agents_tasks", "zanvel_agents_reply",
      "zanvel_agents_answer", "list_agent_threads", "open_agent_thread"};
  return one_of(kNames, name);
}

}  // namespace

std::string get_str(const Json& value, std::string_view key) {
  if (!value.is_object()) return {};
  const auto it = value.find(key);
  return it != value.end() && it->is_string() ? it->get<std::string>() : std::string();
}

boost::asio::awaitable<std::optional<Json>> dispatch(std::string name, Json args,
                                                     std::shared_ptr<ConnectionServices> services) {
  if (!services) co_return std::nullopt;
  if (one_of(kGitHubTools, name)) {
    if (!services->github) co_return std::nullopt;
    co_return co_await services->github->call(name, std::move(args));
  }
  if (one_of(kCalendarChangeTools, name) || name == "calendar_event" || name == "calendar_day") {
    if (!services->calendar) co_return std::nullopt;
    if (name == "calendar_day") co_return services->calendar->open_day(args);
    if (name == "calendar_event")
      co_return co_await services->calendar->create_event(std::move(args));
    co_return co_await services->calendar->mutate(name, std::move(args));
  }
  if (one_of(kBridgeTools, name)) {
    if (!services->bridge) co_return std::nullopt;
    co_return co_await services->bridge->run(name, std::move(args));
  }
  if (is_subagent_tool(name) && services->subagents) {
    co_return co_await dispatch_subagent_tool(name, args, *services);
  }
  co_return std::nullopt;
}

}  // namespace zanvel::connections
