#include "core/subagents/selftest_mock.h"

#include <algorithm>

#include <fmt/format.h>

namespace zanvel::subagents::selftest_mock {
namespace {

DeskOutput success(std::string text) { return {std::move(text), "", 0, true}; }
DeskOutput failure(std::string text) { return {"", std::move(text), 1, false}; }

std::string joined(const std::vector<std::string>& args) { return fmt::format("{}", fmt::join(args, " ")); }

std::string project_list(const MockState& state) {
  Json project = Json::object();
  project["faviconPath"] = nullptr;
  project["id"] = "p1";
  project["monogram"] = Json{{"color", "teal"}, {"text", "PI"}};
  project["projectIcon"] = nullptr;
  project["title"] = "Picked";
  project["workspaceRoot"] = state.picked_path;
  return Json::array({project}).dump();
}

constexpr std::string_view kProviders =
    R"([{"providerInstanceId":"vek","defaultModel":null,"ready":true},)"
    R"({"providerInstanceId":"pi","defaultModel":"auto","ready":false},)"
    R"({"providerInstanceId":"casual","defaultModel":"default","ready":true}])";

// The folder of a start line: the third word, or the first positional after "--".
std::string start_folder(const std::vector<std::string>& args) {
  auto separator = std::find(args.begin(), args.end(), "--");
  if (separator != args.end()) return separator + 1 != args.end() ? *(separator + 1) : "";
  return args.size() > 2 ? args[2] : "";
}

DeskOutput answer_thread(MockState& state, const std::vector<std::string>& args) {
  const std::string second = args.size() > 1 ? args[1] : "";
  if (second == "list") return success("[]");
  if (second == "send") {
    state.state = "failed";
    return success(R"({"runId":"r3","delivery":"sent"})");
  }
  if (second == "read") return success(R"({"ok":true})");
  if (second == "show") {
    if (state.state == "answering") state.state = "answered";
    return success(thread_json(state.state));
  }
  if (second == "start") {
    if (!state.added) {
      return failure(fmt::format(
          "No Zanvel Agents Chat project matches '{}'. Pass a project id or a path inside a project.",
          start_folder(args)));
    }
    if (state.state != "ready_result" && state.state != "running_output") state.state = "asked";
    return success(R"({"threadId":"t1","runId":"r1"})");
  }
  if (second == "answer") {
    state.state = "answering";
    return success(R"({"threadId":"t1","requestId":"req-1","runId":null})");
  }
  if (second == "providers") return success(std::string(kProviders));
  return success("{}");
}

}  // namespace

std::string thread_json(std::string_view state) {
  constexpr std::string_view kQuestion =
      R"({"requestId":"req-1","kind":"user_input","questions":[{"id":"q1","header":"Fix","question":"Which fix?",)"
      R"("multiSelect":false,"options":[{"label":"Visible only","description":"a"},{"label":"Cache","description":"b"}]}]})";
  if (state == "asked" || state == "answering") {
    return fmt::format(
        R"({{"thread":{{"threadId":"t1","status":"waiting","latestRunId":"r1","pendingRequestCount":1}},)"
        R"("messages":[],"error":null,"pendingRequests":[{}]}})",
        kQuestion);
  }
  if (state == "answered") {
    return R"({"thread":{"threadId":"t1","status":"completed","latestRunId":"r2","pendingRequestCount":0},)"
           R"("messages":[{"role":"user","runId":"r2","text":"Cache"},)"
           R"({"role":"assistant","runId":"r2","text":"Fixed the scroll. Tests pass."}],"error":null,"pendingRequests":[]})";
  }
  if (state == "failed") {
    return R"({"thread":{"threadId":"t1","status":"failed","latestRunId":"r3","pendingRequestCount":0},)"
           R"("messages":[],"error":"Provider is signed out.","pendingRequests":[]})";
  }
  if (state == "unread") {
    return R"({"thread":{"threadId":"t1","status":"completed","latestRunId":"r2","pendingRequestCount":0,)"
           R"("unread":true,"archived":false},"messages":[],"error":null,"pendingRequests":[]})";
  }
  if (state == "running") {
    return R"({"thread":{"threadId":"t1","status":"running","latestRunId":"r2","pendingRequestCount":0},)"
           R"("messages":[],"error":null,"pendingRequests":[]})";
  }
  if (state == "running_output") {
    return R"({"thread":{"threadId":"t1","status":"running","latestRunId":"r1","pendingRequestCount":0},)"
           R"("messages":[{"role":"assistant","runId":"r1","text":"Profiling the scroll view"}],"error":null,)"
           R"("pendingRequests":[]})";
  }
  if (state == "ready_result") {
    return R"({"thread":{"threadId":"t1","status":"completed","latestRunId":"r1","pendingRequestCount":0},)"
           R"("messages":[{"role":"assistant","runId":"r1","text":"READY"}],"error":null,"pendingRequests":[]})";
  }
  return "{}";
}

DeskOutput answer_command(MockState& state, const std::vector<std::string>& args) {
  const std::string first = args.empty() ? "" : args[0];
  const std::string second = args.size() > 1 ? args[1] : "";
  if (first == "project" && second == "list") {
    if (state.fail_project_list) return failure(R"(Unknown subcommand "list" for "zc project")");
    return success(project_list(state));
  }
  if (first == "project") {
    state.calls.push_back(joined(args));
    if (second == "add") state.added = true;
    return success("");
  }
  if (state.down) {
    return failure("No running Zanvel Agents Chat server uses /tmp/home. Start Zanvel Agents Chat, then retry.");
  }
  state.calls.push_back(joined(args));
  return answer_thread(state, args);
}

void record_launch(MockState& state, const std::vector<std::string>& args) {
  if (args.empty() || args.front() != "launch") return;
  state.calls.push_back(joined(args));
  state.down = false;
}

std::string MockDeskRunner::describe() const {
  std::lock_guard guard(inner_->mutex);
  return fmt::format("MockDeskRunner {{ inner: MockState {{ calls: {}, down: {}, added: {}, state: {:?} }} }}",
                     inner_->calls.size(), inner_->down, inner_->added, inner_->state);
}

boost::asio::awaitable<DeskOutput> MockDeskRunner::output(std::string, std::vector<std::string> args, DeskEnv,
                                                          std::chrono::nanoseconds) {
  std::lock_guard guard(inner_->mutex);
  co_return answer_command(*inner_, args);
}

bool MockDeskRunner::spawn(const std::string&, const std::vector<std::string>& args, const DeskEnv&) {
  std::lock_guard guard(inner_->mutex);
  record_launch(*inner_, args);
  return true;
}

std::shared_ptr<MockState> new_state(std::string picked_path) {
  auto state = std::make_shared<MockState>();
  state->picked_path = std::move(picked_path);
  return state;
}

ZanvelAgents mock_desk(std::shared_ptr<MockState> state) {
  ZanvelAgents desk;
  desk.command = {"mock-desk"};
  desk.launch = {"mock-desk", "launch"};
  desk.runner = std::make_shared<MockDeskRunner>(std::move(state));
  desk.ready_poll = std::chrono::nanoseconds::zero();
  desk.ready_attempts = 5;
  return desk;
}

void clear_calls(MockState& state) {
  std::lock_guard guard(state.mutex);
  state.calls.clear();
}

std::string calls_text(MockState& state) {
  std::lock_guard guard(state.mutex);
  return fmt::format("{}", fmt::join(state.calls, "\n"));
}

void clear_added(MockState& state) {
  std::lock_guard guard(state.mutex);
  state.added = false;
}

void set_state(MockState& state, std::string value) {
  std::lock_guard guard(state.mutex);
  state.state = std::move(value);
}

boost::asio::awaitable<std::optional<std::string>> ScriptedSummarizer::summarize(std::string prompt) {
  bool seen = probe_ ? probe_() : false;
  {
    std::lock_guard guard(*log_mutex_);
    log_->push_back(seen);
  }
  constexpr std::string_view kMarker = "What the agent sent:\n";
  auto at = prompt.find(kMarker);
  co_return "S: " + (at == std::string::npos ? std::string() : prompt.substr(at + kMarker.size()));
}

std::vector<bool> ScriptedSummarizer::flags() const {
  std::lock_guard guard(*log_mutex_);
  return *log_;
}

std::string FlagConsent::describe() const { return fmt::format("FlagConsent {{ allowed: {} }}", allowed_->load()); }

boost::asio::awaitable<bool> FlagConsent::ask(std::string, std::string) {
  const bool allowed = allowed_->load();
  co_return allowed;
}

std::string RecordingObserver::describe() const {
  std::lock_guard guard(mutex_);
  return fmt::format("RecordingObserver {{ problems: {} }}", problems_.size());
}

void RecordingObserver::notice(std::string text) {
  std::lock_guard guard(mutex_);
  problems_.push_back(std::move(text));
}

std::vector<std::string> RecordingObserver::problems() const {
  std::lock_guard guard(mutex_);
  return problems_;
}

bool heads_showing(Subagents& registry) { return !registry::heads(registry).empty(); }

bool prompt_showing(Subagents& registry) {
  for (const auto& job : jobs::snapshot(registry)) {
    auto head = registry::head(registry, job.id);
    if (head && !head->prompts.empty()) return true;
  }
  return false;
}

}  // namespace zanvel::subagents::selftest_mock
