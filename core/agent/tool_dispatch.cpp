#include "core/agent/tool_dispatch.h"

#include <cmath>
#include <limits>
#include <utility>

#include "core/agent/agent_ports.h"
#include "core/agent/shared_services.h"
#include "core/agent/tool_availability.h"
#include "core/capture/settings.h"
#include "core/chat/memory_port.h"
#include "core/chat/recall_tool.h"
#include "core/chat/remember_tool.h"
#include "core/connections/dispatch.h"
#include "core/files/file_search.h"
#include "core/files/file_tools.h"
#include "core/guide/guide.h"
#include "core/home/home.h"
#include "core/issue/report.h"
#include "core/mcp/activity.h"
#include "core/proactive/tools.h"
#include "core/provider/openai/web_search.h"
#include "core/screen/desktop_tools.h"
#include "core/tools/blocking_tool.h"
#include "core/tools/tool_label.h"

namespace zanvel::agent::tool_dispatch {
namespace {

using Json = nlohmann::json;
using connections::get_str;

Json error(std::string_view text) { return Json{{"error", text}}; }

// read_file's "from_line" as a signed whole number: floats truncated, NaN 0, out of range
// clamped, anything else 0.
std::int64_t signed_line(const Json& args) {
  if (!args.is_object()) return 0;
  const auto found = args.find("from_line");
  if (found == args.end() || !found->is_number()) return 0;
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  if (found->is_number_unsigned()) {
    const auto line = found->get<std::uint64_t>();
    return line > static_cast<std::uint64_t>(kMax) ? kMax : static_cast<std::int64_t>(line);
  }
  if (found->is_number_integer()) return found->get<std::int64_t>();
  const double line = std::trunc(found->get<double>());
  if (std::isnan(line)) return 0;
  if (line >= static_cast<double>(kMax)) return kMax;
  if (line <= static_cast<double>(std::numeric_limits<std::int64_t>::min())) {
    return std::numeric_limits<std::int64_t>::min();
  }
  return static_cast<std::int64_t>(line);
}

class Dispatch {
 public:
  explicit Dispatch(DispatchInputs inputs)
      : in_(std::move(inputs)), home_(home_from_path(in_.memory_folder)) {}

  boost::asio::awaitable<Json> run() {
    if (auto answer = co_await connection_tool()) co_return std::move(*answer);
    if (auto answer = co_await extension_tool()) co_return std::move(*answer);
    if (auto answer = co_await wired_tool()) co_return std::move(*answer);
    if (is_input_tool(in_.name)) co_return co_await input_tool();
    if (is_reminder_tool(in_.name)) co_return co_await reminder_tool();
    co_return co_await by_availability();
  }

 private:
  boost::asio::awaitable<std::optional<Json>> connection_tool() {
    if (!in_.services || !in_.services->connections) co_return std::nullopt;
    auto call = connections::dispatch(in_.name, in_.arguments, in_.services->connections);
    co_return co_await std::move(call);
  }

  // A job that failed counts as a call no extension took.
  boost::asio::awaitable<std::optional<Json>> extension_tool() {
    if (!in_.extensions) co_return std::nullopt;
    auto call = [host = in_.extensions, name = in_.name, args = in_.arguments] {
      return host->call_tool(name, args, ProgressSink{});
    };
    std::optional<Json> reply;
    try {
      reply = co_await in_.runtime->spawn_blocking(std::move(call));
    } catch (const std::exception&) {
      reply.reset();
    }
    co_return reply;
  }

  // The tools wired here by exact name; nothing for any other name.
  boost::asio::awaitable<std::optional<Json>> wired_tool() {
    const std::string& name = in_.name;
    const Json& args = in_.arguments;
    tools::BlockingWork work;
    if (name == "recall" && in_.memory) {
      if (!home_) co_return error(kHomeNotFound);
      work = [memory = in_.memory, home = *home_, args] { return chat::tools::recall(args, *memory, home); };
    } else if (name == "remember" && in_.memory) {
      work = [memory = in_.memory, args] { return chat::tools::remember(args, *memory); };
    } else if (name == "read_file") {
      work = [path = get_str(args, "path"), line = file_line_argument(args)] { return files::read_text_file(path, line); };
    } else if (name == "list_files") {
      work = [path = get_str(args, "path")] { return files::list_folder(path); };
    } else if (name == "search_files") {
      work = [path = get_str(args, "path"), query = get_str(args, "query")] {
        return files::search_files(path, query);
      };
    } else if (name == "web_search") {
      if (!in_.provider) co_return error(kWebSearchNeedsKey);
      auto search = provider::openai_search::web_search_answer(in_.provider, get_str(args, "query"));
      co_return co_await std::move(search);
    } else if (name == "zanvel_guide") {
      co_return guide::read_guide_section(args);
    } else if (name == "report_issue") {
      co_return co_await report_issue();
    } else if (name == "pause_capture" || name == "read_snapshots") {
      if (!home_) co_return error(kHomeNotFound);
      work = home_tool(name, *home_, args);
    } else {
      co_return std::nullopt;
    }
    auto job = tools::run_blocking_tool(*in_.runtime, std::move(work));
    co_return co_await std::move(job);
  }

  // Filed only after the bundle's confirmer shows the user the report and the user approves it.
  boost::asio::awaitable<Json> report_issue() {
    if (!home_) co_return error(kHomeNotFound);
    const SharedServices* services = in_.services.get();
    const issue::IssueReporter reporter = issue::home_reporter(
        *home_, services != nullptr ? services->settings.get() : nullptr,
        services != nullptr ? services->issue_confirmer : issue::Confirmer{});
    const Json& args = in_.arguments;
    co_return co_await issue::report(reporter, get_str(args, "title"), get_str(args, "description"),
                                     get_str(args, "labels"));
  }

  static tools::BlockingWork home_tool(const std::string& name, const std::filesystem::path& home, const Json& args) {
    if (name == "pause_capture") return [home, args] { return capture::settings::pause_tool(home, args); };
    return [home, ids = get_str(args, "ids")] { return mcp::activity::read_snapshots(home, ids); };
  }

  boost::asio::awaitable<Json> reminder_tool() {
    if (!home_) co_return error(kHomeNotFound);
    tools::BlockingWork work = [home = *home_, name = in_.name, args = in_.arguments] {
      return proactive::tools::call_at_home(home, name, args);
    };
    auto job = tools::run_blocking_tool(*in_.runtime, std::move(work));
    co_return co_await std::move(job);
  }

  boost::asio::awaitable<Json> input_tool() {
    if (!in_.desktop) co_return error(no_input_backend_text(in_.name));
    tools::BlockingWork work = [desktop = in_.desktop, name = in_.name, args = in_.arguments,
                                frame = in_.capture_geometry] {
      return input_tools::run(*desktop, name, args, frame);
    };
    auto job = tools::run_blocking_tool(*in_.runtime, std::move(work));
    co_return co_await std::move(job);
  }

  boost::asio::awaitable<Json> by_availability() {
    const auto row = tool_availability(in_.name);
    if (!row || row->availability == Availability::Core) co_return error(unknown_tool_text(in_.name));
    if (row->availability == Availability::Planned) co_return error(planned_text(in_.name, row->milestone));
    if (!in_.screen_tools) co_return error(no_desktop_backend_text(in_.name));
    if (!screen::ScreenTools::handles(in_.name)) co_return error(unknown_tool_text(in_.name));
    auto call = in_.screen_tools->call(in_.name, in_.arguments);
    co_return co_await std::move(call);
  }

  DispatchInputs in_;
  std::optional<std::filesystem::path> home_;
};

}  // namespace

boost::asio::awaitable<Json> dispatch(DispatchInputs inputs) {
  Dispatch call(std::move(inputs));
  auto routes = call.run();
  Json answer = co_await std::move(routes);
  co_return tools::result_status(std::move(answer));
}

std::uint64_t file_line_argument(const Json& arguments) {
  const std::int64_t line = signed_line(arguments);
  return line < 1 ? 0 : static_cast<std::uint64_t>(line);
}

std::optional<std::filesystem::path> home_from_path(const std::filesystem::path& memory_folder) {
  const std::filesystem::path parent = memory_folder.parent_path();
  if (parent.empty() || parent == memory_folder) return std::nullopt;
  auto home = home::make_home_dir(parent, std::nullopt);
  if (!home) return std::nullopt;
  return std::move(*home);
}

void screenshot_response(std::vector<Json>& responses) {
  if (responses.empty()) return;
  Json& last = responses.back();
  if (!last.is_object() || last.empty()) return;
  const auto name = last.find("name");
  const bool looked = name != last.end() && name->is_string() && *name == "look_at_screen";
  const auto response = last.find("response");
  if (response == last.end() || !response->is_object()) return;
  (*response)["screen"] = kNoScreenshotNote;
  if (looked) (*response)["status"] = "error";
}

}  // namespace zanvel::agent::tool_dispatch
