#include "core/agent_bridge/selftest_away.h"

#include <algorithm>
#include <iostream>
#include <string_view>

#include "core/agent_bridge/prompts.h"
#include "core/runtime/clock.h"
#include "core/runtime/select.h"
#include "core/runtime/timer.h"

namespace zanvel::agent_bridge::selftest_away {
namespace {

namespace asio = boost::asio;
using selftest_harness::FakeAgent;
using selftest_harness::PromptList;

void fail(std::string_view what) { std::cout << "agent-bridge: " << what << '\n' << std::flush; }

bool text_is(const Json& value, const char* member, std::string_view expected) {
  return value.contains(member) && value[member].is_string() && value[member].get_ref<const std::string&>() == expected;
}

Json first_question() {
  return Json{{"type", "question_opened"},
              {"request_id", "req-1"},
              {"session_id", "tui-1"},
              {"questions",
               Json::array({{{"id", "q1"},
                             {"header", "Mode"},
                             {"question", "Pick a mode?"},
                             {"multi_select", false},
                             {"options", Json::array({{{"label", "Fast"}}, {{"label", "Safe"}}})}}})}};
}

Json second_question() {
  return Json{{"type", "question_opened"},
              {"request_id", "req-2"},
              {"session_id", "tui-1"},
              {"questions",
               Json::array({{{"id", "q1"},
                             {"header", "Mode"},
                             {"question", "Still there?"},
                             {"options", Json::array({{{"label", "Yes"}}})}}})}};
}

Json finished_turn() {
  return Json{{"type", "turn_finished"},
              {"event_id", "fin-1"},
              {"session_id", "tui-1"},
              {"session_prompt", "<ultrawork-mode>x</ultrawork-mode>Build the release"},
              {"last_user_message", "<system-reminder>y</system-reminder>Build it"},
              {"last_assistant_message", "All builds pass."}};
}

bool answer_payload_ok(const std::optional<Json>& line) {
  if (!line || !line->is_object() || !text_is(*line, "type", "answer_question") ||
      !text_is(*line, "request_id", "req-1")) {
    return false;
  }
  const Json::json_pointer selected("/answers/q1/selected/0");
  return line->contains(selected) && (*line)[selected] == "Safe";
}

bool has_item(const PromptList& list, std::string_view id) {
  return std::ranges::any_of(list, [&](const IslandPromptItem& item) { return item.id == id; });
}

// Steps 1 to 6: the user is at the desk.
asio::awaitable<bool> present_half(const std::shared_ptr<Bridge>& bridge, const FakeAgent& tui,
                                   runtime::WatchReceiver<PromptList>& prompts, const AwayDoubles& doubles) {
  tui.send(first_question());
  auto first_is_question = [](const PromptList& list) {
    return !list.empty() && list.front().id == "req-1" && list.front().kind == PromptKind::AgentQuestion;
  };
  const bool appeared = co_await selftest_harness::wait_for_prompts(prompts, first_is_question);
  if (!appeared) {
    fail("question did not appear");
    co_return false;
  }
  IslandAnswer answer;
  answer.item_id = "req-1";
  answer.answers["q1"] = records::PromptAnswerPayload{{"Safe"}, ""};
  prompts::deliver(bridge, std::move(answer));
  const std::optional<Json> reply = co_await tui.recv();
  if (!answer_payload_ok(reply)) {
    fail("bad answer_question payload");
    co_return false;
  }
  tui.send(second_question());
  auto second_listed = [](const PromptList& list) { return has_item(list, "req-2"); };
  const bool listed = co_await selftest_harness::wait_for_prompts(prompts, second_listed);
  if (!listed || !doubles.phone->pushed().empty()) {
    fail("active question or phone suppression failed");
    co_return false;
  }
  co_return true;
}

bool dispatched(const AwayDoubles& doubles) {
  const std::vector<std::string> pushed = doubles.phone->pushed();
  const bool both = std::ranges::find(pushed, "fin-1") != pushed.end() &&
                    std::ranges::find(pushed, "req-2") != pushed.end();
  return both && doubles.summarizer->captured().has_value();
}

// Waits until both items reached the phone and the summary was asked for, within the limit.
asio::awaitable<bool> wait_dispatched(const AwayDoubles& doubles) {
  const auto deadline = runtime::Clock::now() + selftest_harness::kWaitLimit;
  for (;;) {
    auto phone_wake = doubles.phone->notify.notified();
    auto summary_wake = doubles.summarizer->notify.notified();
    if (dispatched(doubles)) {
      co_return true;
    }
    const auto now = runtime::Clock::now();
    if (now >= deadline) {
      co_return false;
    }
    auto either = runtime::select(std::move(phone_wake), std::move(summary_wake));
    auto woken = co_await runtime::timeout(deadline - now, std::move(either));
    if (!woken) {
      co_return dispatched(doubles);
    }
  }
}

// Takes "req-2" off the bridge's tables and ends a waiter on it as cancelled.
void dismiss_second_question(const std::shared_ptr<Bridge>& bridge) {
  (void)prompts::take_prompt(bridge, "req-2", true);
  bridge->publish_prompts();
  std::optional<runtime::OneshotSender<Json>> waiter;
  {
    std::lock_guard lock(bridge->mutex);
    auto found = bridge->state.pending_replies.find("req-2");
    if (found != bridge->state.pending_replies.end()) {
      waiter.emplace(std::move(found->second));
      bridge->state.pending_replies.erase(found);
    }
  }
  if (waiter) {
    (void)waiter->send(Json{{"status", "cancelled"}, {"answers", Json::object()}});
  }
}

// Steps 7 to 14: the user is away.
asio::awaitable<bool> away_half(const std::shared_ptr<Bridge>& bridge, const FakeAgent& tui,
                                const AwayDoubles& doubles) {
  doubles.idle->set(true);
  tui.send(finished_turn());
  const bool done = co_await wait_dispatched(doubles);
  if (!done) {
    fail("locked away dispatch or summarizer did not complete");
    co_return false;
  }
  dismiss_second_question(bridge);
  const selftest_harness::CapturedTurn expected{"Build the release", "Build it", "All builds pass."};
  if (doubles.summarizer->captured() != expected) {
    fail("summarizer did not receive cleaned prompts");
    co_return false;
  }
  bridge->remote_reply("fin-1", "tui-1", "direct", "Now run tests");
  const std::optional<Json> line = co_await tui.recv();
  if (!line || !line->is_object() || !text_is(*line, "type", "send_prompt") || !text_is(*line, "text", "Now run tests")) {
    fail("bad send_prompt payload");
    co_return false;
  }
  co_return true;
}

}  // namespace

asio::awaitable<bool> away_checks(std::shared_ptr<Bridge> bridge, FakeAgent tui,
                                  runtime::WatchReceiver<PromptList>& prompts, AwayDoubles doubles) {
  const bool present = co_await present_half(bridge, tui, prompts, doubles);
  if (!present) {
    co_return false;
  }
  const bool away = co_await away_half(bridge, tui, doubles);
  co_return away;
}

}  // namespace zanvel::agent_bridge::selftest_away
