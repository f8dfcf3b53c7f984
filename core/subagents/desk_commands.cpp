#include <fmt/format.h>

#include "core/log/log.h"
#include "core/runtime/timer.h"
#include "core/subagents/command_line.h"
#include "core/subagents/desk.h"
#include "core/subagents/registry.h"
#include "core/subagents/job_file.h"

namespace zanvel::subagents::desk {
namespace {

using namespace std::chrono_literals;

bool mentions(const DeskOutput& output, std::string_view text) {
  return output.standard_error.find(text) != std::string::npos ||
         output.standard_output.find(text) != std::string::npos;
}

}  // namespace

boost::asio::awaitable<DeskOutput> run(const ZanvelAgents& desk, std::chrono::nanoseconds timeout,
                                       std::vector<std::string> args) {
  if (desk.command.empty() || !desk.runner) co_return DeskOutput{"", std::string(kNotInstalled), -1, false};
  std::vector<std::string> full(desk.command.begin() + 1, desk.command.end());
  full.insert(full.end(), std::make_move_iterator(args.begin()), std::make_move_iterator(args.end()));
  co_return co_await desk.runner->output(desk.command.front(), std::move(full), desk.env, timeout);
}

boost::asio::awaitable<DeskOutput> run_thread_command(const ZanvelAgents& desk, std::chrono::nanoseconds timeout,
                                                      std::vector<std::string> args) {
  args = guarded_thread_args(std::move(args));
  args.insert(args.begin(), "thread");
  co_return co_await run(desk, timeout, std::move(args));
}

bool launch_app(const ZanvelAgents& desk, const std::vector<std::string>& extra_args) {
  if (desk.launch.empty() || !desk.runner) return false;
  std::vector<std::string> args(desk.launch.begin() + 1, desk.launch.end());
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  DeskEnv env = desk.env;
  env.erase("ELECTRON_RUN_AS_NODE");
  return desk.runner->spawn(desk.launch.front(), args, env);
}

boost::asio::awaitable<std::vector<Json>> provider_list(const ZanvelAgents& desk) {
  std::vector<std::string> command_args{"providers", "--json"};
  auto output = co_await run_thread_command(desk, 60s, std::move(command_args));
  auto parsed = parse_output(output.standard_output);
  if (!parsed || !parsed->is_array()) co_return std::vector<Json>{};
  co_return std::vector<Json>(parsed->begin(), parsed->end());
}

boost::asio::awaitable<bool> ensure_started(const ZanvelAgents& desk) {
  std::vector<std::string> command_args{"list", "--json"};
  auto check = co_await run_thread_command(desk, 60s, std::move(command_args));
  if (check.success || !mentions(check, "No running")) co_return true;
  log::write_line("subagents: starting Zanvel Agents Chat");
  if (!launch_app(desk, {})) co_return false;
  for (std::size_t attempt = 0; attempt < desk.ready_attempts; ++attempt) {
    if (desk.ready_poll > std::chrono::nanoseconds::zero()) co_await runtime::sleep_for(desk.ready_poll);
    for (const auto& provider : co_await provider_list(desk)) {
      if (provider.is_object() && provider.contains("ready") && provider["ready"] == true) co_return true;
    }
  }
  co_return false;
}

boost::asio::awaitable<std::map<std::string, std::string>> default_models(const ZanvelAgents& desk) {
  std::map<std::string, std::string> models;
  for (const auto& provider : co_await provider_list(desk)) {
    if (!provider.is_object()) continue;
    auto id = provider.find("providerInstanceId");
    if (id == provider.end() || !id->is_string()) continue;
    auto model = provider.find("defaultModel");
    models[id->get<std::string>()] = model != provider.end() && model->is_string() ? model->get<std::string>() : "";
  }
  co_return models;
}

boost::asio::awaitable<std::expected<std::vector<DeskProject>, std::string>> list_projects(const ZanvelAgents& desk) {
  std::vector<std::string> command_args{"project", "list", "--json"};
  co_return parse_projects(co_await run(desk, 30s, std::move(command_args)));
}

boost::asio::awaitable<ThreadOpen> open_thread(const ZanvelAgents& desk, std::vector<std::string> args) {
  std::vector<std::string> with_json = args;
  with_json.push_back("--json");
  auto output = co_await run_thread_command(desk, 60s, with_json);
  if (!output.success && args.size() >= 2 && args.front() == "start" && mentions(output, "project matches")) {
    std::vector<std::string> command_args{"project", "add", args[1]};
    co_await run(desk, 60s, std::move(command_args));
    output = co_await run_thread_command(desk, 60s, with_json);
  }
  co_return parse_thread_open(output);
}

boost::asio::awaitable<ThreadRead> read_thread(const ZanvelAgents& desk, std::string thread_id) {
  std::vector<std::string> command_args{"show", std::move(thread_id), "--messages", "3", "--json"};
  co_return parse_thread_read(co_await run_thread_command(desk, 15s, std::move(command_args)));
}

boost::asio::awaitable<std::optional<std::vector<Json>>> read_messages(const ZanvelAgents& desk, std::string thread_id,
                                                                       std::size_t count) {
  std::vector<std::string> command_args{"show", std::move(thread_id), "--messages", std::to_string(count), "--json"};
  co_return parse_messages(co_await run_thread_command(desk, 15s, std::move(command_args)));
}

}  // namespace zanvel::subagents::desk

namespace zanvel::subagents::jobs {

bool set_thread(Subagents& registry, const std::string& id, const desk::ThreadOpen& open) {
  if (!open.error.empty()) return false;
  {
    auto state = registry.lock();
    Job* job = state->find(id);
    if (!job) return false;
    if (!open.thread_id.empty()) job->thread_id = open.thread_id;
    job->run_id = open.run_id.empty() ? std::nullopt : std::optional<std::string>(open.run_id);
  }
  save(registry);
  registry::refresh(registry);
  return true;
}

}  // namespace zanvel::subagents::jobs
