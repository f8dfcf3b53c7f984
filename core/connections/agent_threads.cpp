#include <fmt/format.h>

#include <algorithm>

#include "core/connections/dispatch.h"
#include "core/connections/subagent_tools.h"
#include "core/files/unicode_text.h"
#include "core/json/reader.h"

namespace zanvel::connections {
namespace {

constexpr std::size_t kMaxListedThreads = 25;
constexpr std::chrono::seconds kThreadCommandLimit(30);
// Links of the companion app; anything else but https is not handed on.
constexpr std::string_view kCompanionLinkScheme = "zanvel-agents";
constexpr std::string_view kNotRunningHint = " If it is not running, open it with open_app.";

std::vector<std::string> pending_tasks(const Json& thread) {
  std::vector<std::string> pending;
  const auto it = thread.find("pendingBackgroundTasks");
  if (it == thread.end() || !it->is_array()) return pending;
  for (const auto& task : *it) {
    if (!task.is_object()) continue;
    for (const char* key : {"description", "kind"}) {
      const auto text = task.find(key);
      if (text != task.end() && text->is_string()) {
        pending.push_back(text->get<std::string>());
        break;
      }
    }
  }
  return pending;
}

std::optional<Json> thread_entry(const Json& thread, const std::string& filter,
                                 ThreadLinkTable& links) {
  if (!thread.is_object() || !thread.contains("threadId") || !thread["threadId"].is_string()) {
    return std::nullopt;
  }
  const std::string id = thread["threadId"].get<std::string>();
  std::string agent = get_str(thread, "providerInstanceId");
  if (agent == "vek") agent = "complex";
  if (!filter.empty() && filter != agent) return std::nullopt;
  const std::vector<std::string> pending = pending_tasks(thread);
  if (thread.contains("link") && thread["link"].is_string()) {
    links.remember(id, thread["link"].get<std::string>());
  }
  Json entry{{"id", id},
             {"agent", agent},
             {"title", get_str(thread, "title")},
             {"project", get_str(thread, "project")},
             {"status", pending.empty() ? get_str(thread, "status") : std::string("working")},
             {"updated", get_str(thread, "updatedAt")}};
  if (!pending.empty()) entry["waiting_on"] = pending;
  return entry;
}

// The threads one project's command printed, each tagged with the project's name.
Json project_threads(const CommandOutput& output, const ProjectRecord& project) {
  if (!output.success) return Json::array();
  auto parsed = json::parse_sorted(output.standard_output);
  if (!parsed || !parsed->is_array()) return Json::array();
  for (auto& thread : *parsed) {
    if (thread.is_object()) thread["project"] = project.name;
  }
  return std::move(*parsed);
}

}  // namespace

bool is_openable_thread_link(std::string_view link) {
  const std::size_t colon = link.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string scheme = files::ascii_lower(link.substr(0, colon));
  const std::string_view rest = link.substr(colon + 1);
  if (!rest.starts_with("//") || rest.size() <= 2) return false;
  const bool clean = std::none_of(link.begin(), link.end(), [](char c) {
    return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F;
  });
  return clean && (scheme == "https" || scheme == kCompanionLinkScheme);
}

boost::asio::awaitable<Json> list_agent_threads(const Json& args, SubagentService& service) {
  const std::string filter = get_str(args, "kind");
  const std::optional<AgentsLaunch> launch = service.locate_desk();
  if (!launch) {
    co_return Json{{"error", fmt::format("Zanvel Agents Chat's threads could not be read: Zanvel "
                                         "Agents Chat is not installed.{}",
                                         kNotRunningHint)}};
  }
  auto projects = co_await service.list_projects();
  if (!projects) {
    co_return Json{{"error", fmt::format("Zanvel Agents Chat's threads could not be read: {}{}",
                                         projects.error(), kNotRunningHint)}};
  }
  Json collected = Json::array();
  for (const auto& project : *projects) {
    std::vector<std::string> command_args;
    command_args.push_back("list");
    command_args.push_back("--project");
    command_args.push_back(project.folder);
    command_args.push_back("--json");
    const CommandOutput output =
        co_await service.run_thread_command(kThreadCommandLimit, *launch, std::move(command_args));
    for (auto& thread : project_threads(output, project)) collected.push_back(std::move(thread));
  }
  std::vector<Json> entries;
  for (const auto& thread : collected) {
    if (auto entry = thread_entry(thread, filter, service.thread_links())) {
      entries.push_back(std::move(*entry));
    }
  }
  std::stable_sort(entries.begin(), entries.end(), [](const Json& a, const Json& b) {
    return a["updated"].get_ref<const std::string&>() > b["updated"].get_ref<const std::string&>();
  });
  if (entries.size() > kMaxListedThreads) entries.resize(kMaxListedThreads);
  if (entries.empty()) {
    co_return Json{{"threads", Json::array()},
                   {"message", "No threads in Zanvel Agents Chat yet."}};
  }
  co_return Json{{"threads", std::move(entries)}};
}

Json open_agent_thread(const Json& args, SubagentService& service, LinkOpener& opener) {
  const std::optional<std::string> link = service.thread_links().find(get_str(args, "id"));
  if (!link) return Json{{"error", "Unknown thread id; call list_agent_threads first."}};
  if (!service.app_installed()) return Json{{"error", "Zanvel Agents Chat is not installed."}};
  if (!is_openable_thread_link(*link)) {
    return Json{{"error",
                 "Could not open the thread: its link is not a Zanvel Agents Chat or "
                 "https link."}};
  }
  const auto exit_code = opener.open(*link);
  if (!exit_code) return Json{{"error", "Could not open the thread: " + exit_code.error()}};
  if (*exit_code != 0) {
    return Json{{"error", fmt::format("Could not open the thread (status {}).", *exit_code)}};
  }
  return Json{{"ok", true}};
}

}  // namespace zanvel::connections
