#include "core/agent_bridge/prompts.h"

#include <vector>

#include "core/files/unicode_text.h"
#include "core/runtime/timer.h"

namespace zanvel::agent_bridge::prompts {
namespace {

namespace asio = boost::asio;

asio::awaitable<void> present_item(std::shared_ptr<AwayNotifier> notifier, IslandPromptItem item) {
  co_await notifier->present(std::move(item));
}

asio::awaitable<void> withdraw_item(std::shared_ptr<AwayNotifier> notifier, std::string id) {
  co_await notifier->withdraw(std::move(id));
}

asio::awaitable<void> recheck_later(std::shared_ptr<Bridge> bridge) {
  co_await runtime::sleep_for(bridge->config().recheck_delay);
  {
    std::lock_guard lock(bridge->mutex);
    bridge->state.recheck_task.reset();
  }
  dispatch_due(bridge);
}

}  // namespace

void add_prompt(const std::shared_ptr<Bridge>& bridge, IslandPromptItem item, bool remember_connection,
                std::uint64_t conn_id) {
  {
    std::lock_guard lock(bridge->mutex);
    if (remember_connection) {
      bridge->state.question_conns[item.id] = conn_id;
    }
    std::string id = item.id;
    bridge->state.prompts.insert_or_assign(std::move(id), std::move(item));
  }
  bridge->publish_prompts();
  dispatch_due(bridge);
}

std::optional<IslandPromptItem> take_prompt(const std::shared_ptr<Bridge>& bridge, const std::string& id,
                                            bool forget_question) {
  std::optional<IslandPromptItem> taken;
  bool was_presented = false;
  {
    std::lock_guard lock(bridge->mutex);
    if (forget_question) {
      bridge->state.question_conns.erase(id);
    }
    was_presented = bridge->state.presented.erase(id) > 0;
    auto found = bridge->state.prompts.find(id);
    if (found != bridge->state.prompts.end()) {
      taken = std::move(found->second);
      bridge->state.prompts.erase(found);
    }
  }
  const auto& notifier = bridge->config().away_notifier;
  if (was_presented && notifier) {
    runtime::spawn(bridge->config().runtime->executor(), withdraw_item(notifier, id));
  }
  return taken;
}

void dispatch_due(const std::shared_ptr<Bridge>& bridge) {
  const bool idle = bridge->config().idle_probe->is_idle();
  std::vector<IslandPromptItem> due;
  {
    std::lock_guard lock(bridge->mutex);
    Bridge::State& state = bridge->state;
    for (const auto& [id, item] : state.prompts) {
      if (!state.presented.contains(id)) {
        due.push_back(item);
      }
    }
    if (!due.empty() && !idle) {
      // Without a notifier nothing could be handed on later, so nothing waits to re-check.
      if (!state.recheck_task && bridge->config().away_notifier) {
        state.recheck_task = runtime::spawn(bridge->config().runtime->executor(), recheck_later(bridge));
      }
      return;
    }
    if (state.recheck_task) {
      state.recheck_task->abort();
      state.recheck_task.reset();
    }
    for (const IslandPromptItem& item : due) {
      state.presented.insert(item.id);
    }
  }
  if (const auto& notifier = bridge->config().away_notifier) {
    for (IslandPromptItem& item : due) {
      runtime::spawn(bridge->config().runtime->executor(), present_item(notifier, std::move(item)));
    }
  }
}

void answer_question_message(Bridge& bridge, std::uint64_t conn_id, const std::string& request_id,
                             const records::PromptAnswers& answers, const std::string& comment) {
  bridge.send_line(conn_id, Json{{"type", "answer_question"},
                                 {"request_id", request_id},
                                 {"answers", format::answer_json(answers)},
                                 {"comment", comment},
                                 {"cancelled", false}});
}

void deliver(const std::shared_ptr<Bridge>& bridge, IslandAnswer answer) {
  std::optional<std::uint64_t> owner;
  std::optional<PromptKind> kind;
  {
    std::lock_guard lock(bridge->mutex);
    auto found = bridge->state.question_conns.find(answer.item_id);
    if (found != bridge->state.question_conns.end()) {
      owner = found->second;
    }
    auto item = bridge->state.prompts.find(answer.item_id);
    if (item != bridge->state.prompts.end()) {
      kind = item->second.kind;
    }
  }
  if (!kind) {
    return;
  }
  const bool to_assistant = answer.mode == records::AskMode::AskZanvel && *kind != PromptKind::ZanvelQuestion;
  const auto& hand_off = bridge->config().answer_hand_off;
  if (to_assistant && !hand_off) {
    return;  // Nobody takes it: the item stays on the island for a direct answer.
  }
  std::optional<IslandPromptItem> item = take_prompt(bridge, answer.item_id, false);
  if (!item) {
    return;
  }
  bridge->publish_prompts();
  if (to_assistant) {
    hand_off->hand_off(std::move(*item), std::move(answer));
    return;
  }
  std::optional<runtime::OneshotSender<Json>> waiter;
  {
    std::lock_guard lock(bridge->mutex);
    bridge->state.question_conns.erase(answer.item_id);
    if (item->kind == PromptKind::ZanvelQuestion) {
      auto found = bridge->state.pending_replies.find(answer.item_id);
      if (found != bridge->state.pending_replies.end()) {
        waiter.emplace(std::move(found->second));
        bridge->state.pending_replies.erase(found);
      }
    }
  }
  switch (item->kind) {
    case PromptKind::ZanvelQuestion:
      if (waiter) {
        (void)waiter->send(Json{
            {"answers", format::answer_json(answer.answers)}, {"status", "answered"}, {"text", answer.text}});
      }
      break;
    case PromptKind::AgentFinished: {
      const std::string text(files::trim_unicode(answer.text));
      if (owner && !text.empty()) {
        protocol::send_prompt_message(*bridge, *owner, text, "follow_up");
      }
      break;
    }
    case PromptKind::AgentQuestion:
      if (owner) {
        answer_question_message(*bridge, *owner, item->id, answer.answers, answer.text);
      }
      break;
  }
}

void dismiss(const std::shared_ptr<Bridge>& bridge, const std::string& id) {
  std::optional<IslandPromptItem> item = take_prompt(bridge, id, true);
  if (!item) {
    return;
  }
  bridge->publish_prompts();
  std::optional<runtime::OneshotSender<Json>> waiter;
  {
    std::lock_guard lock(bridge->mutex);
    auto found = bridge->state.pending_replies.find(id);
    if (found != bridge->state.pending_replies.end()) {
      waiter.emplace(std::move(found->second));
      bridge->state.pending_replies.erase(found);
    }
  }
  if (waiter) {
    (void)waiter->send(Json{{"answers", Json::object()}, {"status", "cancelled"}});
  }
}

}  // namespace zanvel::agent_bridge::prompts

namespace zanvel::agent_bridge::protocol {

void send_prompt_message(Bridge& bridge, std::uint64_t conn_id, const std::string& text, const std::string& mode) {
  bridge.send_line(conn_id,
                   Json{{"type", "send_prompt"}, {"request_id", new_request_id()}, {"text", text}, {"mode", mode}});
}

}  // namespace zanvel::agent_bridge::protocol

namespace zanvel::agent_bridge::format {

Json answer_json(const records::PromptAnswers& answers) {
  Json object = Json::object();
  for (const auto& [question_id, answer] : answers) {
    object[question_id] = Json{{"selected", answer.selected}, {"text", answer.text}};
  }
  return object;
}

}  // namespace zanvel::agent_bridge::format
