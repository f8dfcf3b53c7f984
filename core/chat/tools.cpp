#include "core/chat/tools.h"

#include <algorithm>
#include <memory>
#include <set>
#include <stop_token>
#include <utility>

#include <boost/asio/this_coro.hpp>

#include <fmt/format.h>

#include "core/agent/shared_services.h"
#include "core/capture/settings.h"
#include "core/chat/memory_port.h"
#include "core/chat/remember_tool.h"
#include "core/chat/recall_tool.h"
#include "core/chat/run_shell.h"
#include "core/chat/tools_routes.h"
#include "core/connections/dispatch.h"
#include "core/connections/services.h"
#include "core/files/file_search.h"
#include "core/files/file_tools.h"
#include "core/files/unicode_text.h"
#include "core/guide/guide.h"
#include "core/input_tools/input_tools.h"
#include "core/log/log.h"
#include "core/mcp/activity.h"
#include "core/plugins/plugin_manager.h"
#include "core/proactive/tools.h"
#include "core/provider/provider_store.h"
#include "core/provider/openai/web_search.h"
#include "core/runtime/runtime.h"
#include "core/tools/blocking_tool.h"
#include "core/tools/catalogue.h"
#include "core/tools/tool_label.h"

namespace zanvel::chat {
namespace {

using Json = nlohmann::json;
namespace declarations = ::zanvel::tools::declarations;

using connections::get_str;

std::uint64_t from_line(const Json& args) {
  const auto found = args.find("from_line");
  if (found == args.end() || !found->is_number()) return 1;
  if (found->is_number_unsigned()) return found->get<std::uint64_t>();
  if (found->is_number_integer()) {
    const auto line = found->get<std::int64_t>();
    return line >= 0 ? static_cast<std::uint64_t>(line) : 1;
  }
  const double line = found->get<double>();
  return line >= 0 && line == static_cast<double>(static_cast<std::uint64_t>(line))
             ? static_cast<std::uint64_t>(line)
             : 1;
}

class ChatToolbox final : public ChatTools {
 public:
  explicit ChatToolbox(ChatToolsOptions options) : options_(std::move(options)) {
    reach_ = ToolReach{options_.connections.get(), options_.memory != nullptr, options_.provider != nullptr,
                       options_.input != nullptr,
                       options_.issue_reporter && options_.issue_reporter->confirmer != nullptr};
  }

  std::vector<declarations::ToolDeclaration> declarations() const override {
    const std::vector<Json> extensions = options_.plugins ? options_.plugins->declared_tools(0) : std::vector<Json>{};
    std::vector<declarations::ToolDeclaration> list = declarations::build_tool_declarations(
        {.extension_declarations = extensions, .platform = options_.platform, .voice = false,
         .agent_sessions = true, .coding_agents = true});
    std::erase_if(list, [this, &extensions](const Json& entry) {
      const std::string name = entry.value("name", std::string());
      const bool from_extension = std::any_of(extensions.begin(), extensions.end(),
                                              [&](const Json& declared) { return declared.value("name", "") == name; });
      return !from_extension && route_of(name, reach_) == ToolRoute::Refused;
    });
    return list;
  }

  std::string label(std::string_view name, const Json& args) const override {
    return ::zanvel::tools::tool_label(name, args);
  }

  boost::asio::awaitable<Json> run(std::string name, Json args, std::string conversation) const override {
    log::write_line(::zanvel::tools::tool_log_line("chat tool", name, args));
    if (options_.plugins) {
      std::optional<Json> reply = co_await options_.plugins->call_extension_async(name, args);
      if (reply) co_return ::zanvel::tools::result_status(std::move(*reply));
    }
    Json result = co_await dispatch(name, std::move(args), conversation);
    co_return ::zanvel::tools::result_status(std::move(result));
  }

  void note_user_turn(std::string_view conversation, std::string_view words) const override {
    approvals_.note_user_turn(conversation);
    if (options_.latest_turn) {
      options_.latest_turn->record({std::chrono::system_clock::now(), std::string(words), std::string(conversation)});
    }
  }

 private:
  // Work for the blocking pool; built outside any co_await expression, which g++ 12 mishandles
  // for temporaries that own memory.
  using BlockingWork = ::zanvel::tools::BlockingWork;

  boost::asio::awaitable<Json> dispatch(const std::string& name, Json args,
                                        const std::string& conversation) const {
    BlockingWork work;
    switch (route_of(name, reach_)) {
      case ToolRoute::Connection: {
        auto answer = co_await connections::dispatch(name, args, options_.connections);
        co_return answer ? std::move(*answer) : refusal(name, reach_);
      }
      case ToolRoute::Recall:
        work = [memory = options_.memory, home = options_.home, args] { return tools::recall(args, *memory, home); };
        break;
      case ToolRoute::Guide:
        co_return guide::read_guide_section(args);
      case ToolRoute::WebSearch: {
        std::string query = get_str(args, "query");
        auto search = provider::openai_search::web_search_answer(options_.provider, std::move(query));
        co_return co_await std::move(search);
      }
      case ToolRoute::ReportIssue: {
        std::string title = get_str(args, "title");
        std::string description = get_str(args, "description");
        std::string labels = get_str(args, "labels");
        co_return co_await issue::report(*options_.issue_reporter, std::move(title), std::move(description),
                                         std::move(labels));
      }
      case ToolRoute::RunShell: {
        std::string command = get_str(args, "command");
        co_return co_await shell(std::move(command), conversation);
      }
      case ToolRoute::ReadSnapshots:
        work = [home = options_.home, ids = get_str(args, "ids")] {
          return mcp::activity::read_snapshots(home, ids);
        };
        break;
      case ToolRoute::PauseCapture:
        work = [home = options_.home, args] { return capture::settings::pause_tool(home, args); };
        break;
      case ToolRoute::Remember:
        work = [memory = options_.memory, args] { return tools::remember(args, *memory); };
        break;
      case ToolRoute::ReadFile:
        work = [path = get_str(args, "path"), line = from_line(args)] {
          return files::read_text_file(path, line);
        };
        break;
      case ToolRoute::ListFiles:
        work = [path = get_str(args, "path")] { return files::list_folder(path); };
        break;
      case ToolRoute::SearchFiles: {
        std::string path = get_str(args, "path");
        std::string query = get_str(args, "query");
        co_return co_await search_files(std::move(path), std::move(query));
      }
      case ToolRoute::Input:
        work = [input = options_.input, name, args] { return input_tools::run(*input, name, args, std::nullopt); };
        break;
      case ToolRoute::Reminders:
        work = [home = options_.home, name, args] { return proactive::tools::call_at_home(home, name, args); };
        break;
      case ToolRoute::Refused:
        co_return refusal(name, reach_);
    }
    co_return co_await blocking(std::move(work));
  }

  // A search runs for seconds; the stop of this call (a closed chat) ends it at once.
  boost::asio::awaitable<Json> search_files(std::string path, std::string query) const {
    auto stop = std::make_shared<std::stop_source>();
    auto state = co_await boost::asio::this_coro::cancellation_state;
    auto slot = state.slot();
    if (slot.is_connected()) {
      slot.assign([stop](boost::asio::cancellation_type) { stop->request_stop(); });
    }
    if (state.cancelled() != boost::asio::cancellation_type::none) stop->request_stop();
    BlockingWork work = [path = std::move(path), query = std::move(query), cancel = stop->get_token()] {
      return files::search_files(path, query, cancel);
    };
    Json result = co_await blocking(std::move(work));
    if (slot.is_connected()) slot.clear();
    co_return result;
  }

  boost::asio::awaitable<Json> blocking(BlockingWork work) const {
    auto job = ::zanvel::tools::run_blocking_tool(*options_.runtime, std::move(work));
    co_return co_await std::move(job);
  }

  boost::asio::awaitable<Json> shell(std::string command, const std::string& conversation) const {
    const std::string trimmed(files::trim_unicode(command));
    if (trimmed.empty()) co_return Json{{"error", "Command cannot be empty."}};
    if (approvals_.check(conversation, trimmed) == ShellApprovals::Verdict::AskFirst) {
      co_return shell_read_back(trimmed);
    }
    co_return co_await run_shell_command(trimmed);
  }

  ChatToolsOptions options_;
  ToolReach reach_;
  mutable ShellApprovals approvals_;
};

}  // namespace

std::shared_ptr<ChatTools> make_chat_tools(ChatToolsOptions options) {
  return std::make_shared<ChatToolbox>(std::move(options));
}

}  // namespace zanvel::chat
