#include "core/agent_bridge/selftest_flows.h"

#include <algorithm>
#include <iostream>
#include <string_view>

#include "core/agent_bridge/actions.h"
#include "core/agent_bridge/prompts.h"
#include "core/agent_bridge/tools.h"
#include "core/runtime/task.h"
#include "core/runtime/timer.h"

namespace zanvel::agent_bridge::selftest_flows {
namespace {

namespace asio = boost::asio;
using selftest_harness::FakeAgent;
using selftest_harness::PromptList;

// The ask ends once its answer is delivered; this bounds a bridge that never ends it.
constexpr std::chrono::seconds kAskLimit{10};

void fail(std::string_view what) { std::cout << "agent-bridge: " << what << '\n' << std::flush; }

bool is_object_with(const std::optional<Json>& value, const char* member) {
  return value && value->is_object() && value->contains(member);
}

bool flag_true(const std::optional<Json>& value, const char* member) {
  return is_object_with(value, member) && (*value)[member] == true;
}

bool text_is(const std::optional<Json>& value, const char* member, std::string_view expected) {
  return is_object_with(value, member) && (*value)[member].is_string() &&
         (*value)[member].get_ref<const std::string&>() == expected;
}

bool has_item(const PromptList& list, std::string_view id) {
  return std::ranges::any_of(list, [&](const IslandPromptItem& item) { return item.id == id; });
}

Json replacement_hello() {
  return Json{{"type", "hello"},       {"version", 1},         {"agent", "vek"},   {"session_id", "tui-1"},
              {"title", "ZANVEL-2"},   {"cwd", "/tmp/ZANVEL"}, {"surface", "tui"}, {"interactive", true},
              {"pid", 1235}};
}

Json stale_finished_turn() {
  return Json{{"type", "turn_finished"},
              {"event_id", "fin-from-stale-fd"},
              {"session_id", "tui-1"},
              {"last_user_message", "Old"},
              {"last_assistant_message", "Stale."}};
}

Json barrier_question() {
  return Json{{"type", "question_opened"},
              {"request_id", "req-barrier"},
              {"session_id", "tui-1"},
              {"questions",
               Json::array({{{"id", "q1"},
                             {"header", "B"},
                             {"question", "Barrier?"},
                             {"options", Json::array({{{"label", "Ok"}}})}}})}};
}

// Steps 6 to 8: the answer, prompt and stop tools against the live session.
asio::awaitable<bool> tool_checks(const std::shared_ptr<Bridge>& bridge, const FakeAgent& fresh) {
  Json answer_args{{"request_id", "req-barrier"}, {"selected", Json::array({"Ok"})}};
  const std::optional<Json> answered =
      co_await tools::run(bridge, std::string("agent_answer_question"), std::move(answer_args));
  const std::optional<Json> answer_line = co_await fresh.recv();
  if (!flag_true(answered, "answered") || !text_is(answer_line, "request_id", "req-barrier")) {
    fail("agent_answer_question tool failed");
    co_return false;
  }
  Json send_args{{"session_id", "tui-1"}, {"text", "Continue"}, {"mode", "steer"}};
  const std::optional<Json> sent = co_await tools::run(bridge, std::string("agent_send_prompt"), std::move(send_args));
  const std::optional<Json> prompt_line = co_await fresh.recv();
  if (!flag_true(sent, "sent") || !text_is(prompt_line, "mode", "steer")) {
    fail("agent_send_prompt tool failed");
    co_return false;
  }
  Json stop_args{{"session_id", "tui-1"}};
  const std::optional<Json> stopped = co_await tools::run(bridge, std::string("agent_stop"), std::move(stop_args));
  const bool refused = is_object_with(stopped, "error") && (*stopped)["error"].is_string() &&
                       (*stopped)["error"].get_ref<const std::string&>().find("runs outside Zanvel Agents Chat") !=
                           std::string::npos;
  if (!refused) {
    fail("agent_stop did not refuse external session");
    co_return false;
  }
  co_return true;
}

}  // namespace

asio::awaitable<Json> ask_task(std::shared_ptr<Bridge> bridge) {
  std::vector<PromptQuestion> questions{PromptQuestion{"fq1", "Color", "Pick color?", {PromptOption{"Mint", ""}}, false}};
  Json result = co_await actions::ask_questions(std::move(bridge), std::move(questions), std::nullopt);
  co_return result;
}

asio::awaitable<bool> replacement_tui_flow(std::shared_ptr<Bridge> bridge, std::string socket_path,
                                           FakeAgent old_client, runtime::WatchReceiver<PromptList>& prompts) {
  std::optional<FakeAgent> fresh = selftest_harness::connect(*bridge->config().runtime, socket_path);
  if (!fresh) {
    fail("failed to connect replacement tui");
    co_return false;
  }
  fresh->send(replacement_hello());
  const std::optional<Json> reply = co_await fresh->recv();
  if (!flag_true(reply, "accepted") || !(*reply)["accepted"].is_boolean()) {
    fail("replacement tui rejected");
    co_return false;
  }
  old_client.send(stale_finished_turn());
  fresh->send(barrier_question());
  auto barrier_listed = [](const PromptList& list) { return has_item(list, "req-barrier"); };
  const bool barrier = co_await selftest_harness::wait_for_prompts(prompts, barrier_listed);
  if (!barrier) {
    fail("barrier question did not appear");
    co_return false;
  }
  if (has_item(bridge->published_prompts(), "fin-from-stale-fd")) {
    fail("stale replaced connection injected a prompt");
    co_return false;
  }
  const bool tools_ok = co_await tool_checks(bridge, *fresh);
  co_return tools_ok;
}

asio::awaitable<bool> ask_question_flow(std::string socket_path, std::shared_ptr<Bridge> bridge, FakeAgent tui,
                                        runtime::WatchReceiver<PromptList>& prompts) {
  runtime::TaskHandle<Json> ask = runtime::spawn(bridge->config().runtime->executor(), ask_task(bridge));
  auto question_listed = [](const PromptList& list) {
    return std::ranges::any_of(list, [](const IslandPromptItem& item) { return item.kind == PromptKind::ZanvelQuestion; });
  };
  const bool surfaced = co_await selftest_harness::wait_for_prompts(prompts, question_listed);
  if (!surfaced) {
    fail("ask_question did not surface");
    co_return false;
  }
  const PromptList current = bridge->published_prompts();
  const auto question =
      std::ranges::find_if(current, [](const IslandPromptItem& item) { return item.kind == PromptKind::ZanvelQuestion; });
  IslandAnswer answer;
  answer.item_id = question != current.end() ? question->id : std::string();
  answer.answers["fq1"] = records::PromptAnswerPayload{{"Mint"}, ""};
  prompts::deliver(bridge, std::move(answer));
  auto joined = co_await runtime::timeout(kAskLimit, ask.join());
  const bool resolved = joined && *joined && (*joined)->is_object() && (**joined).contains("status") &&
                        (**joined)["status"] == "answered";
  if (!resolved) {
    ask.abort();
    fail("ask_question did not resolve");
    co_return false;
  }
  tui.send(Json{{"type", "turn_finished"},
                {"event_id", "fin-terminal-resumed"},
                {"session_id", "tui-1"},
                {"last_user_message", "Check"},
                {"last_assistant_message", "Done."}});
  auto finished_listed = [](const PromptList& list) { return has_item(list, "fin-terminal-resumed"); };
  const bool finished = co_await selftest_harness::wait_for_prompts(prompts, finished_listed);
  if (!finished) {
    fail("fin-terminal-resumed did not appear");
    co_return false;
  }
  tui.send(Json{{"type", "session_update"}, {"session_id", "tui-1"}, {"state", "working"}});
  auto finished_gone = [](const PromptList& list) { return !has_item(list, "fin-terminal-resumed"); };
  const bool cleared = co_await selftest_harness::wait_for_prompts(prompts, finished_gone);
  if (!cleared) {
    fail("working state did not clear stale prompt");
    co_return false;
  }
  const bool replaced = co_await replacement_tui_flow(bridge, socket_path, tui, prompts);
  co_return replaced;
}

}  // namespace zanvel::agent_bridge::selftest_flows
