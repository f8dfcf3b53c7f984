#include "core/agent_bridge/actions.h"

#include "core/agent_bridge/prompts.h"

namespace zanvel::agent_bridge::actions {
namespace {

IslandPromptItem question_item(const std::string& id, std::vector<PromptQuestion> questions) {
  IslandPromptItem item;
  item.id = id;
  item.kind = PromptKind::ZanvelQuestion;
  item.agent = "Zanvel";
  item.preview = questions.front().question;
  if (questions.size() > 1) {
    item.summary = std::to_string(questions.size()) + " questions";
  }
  item.questions = std::move(questions);
  item.created_at = std::chrono::system_clock::now();
  return item;
}

// Takes the item and the waiter off the bridge when the asking call ends without an answer.
class AbandonGuard {
 public:
  AbandonGuard(std::shared_ptr<Bridge> bridge, std::string id) : bridge_(std::move(bridge)), id_(std::move(id)) {}
  AbandonGuard(const AbandonGuard&) = delete;
  AbandonGuard& operator=(const AbandonGuard&) = delete;
  ~AbandonGuard() {
    if (!armed_) {
      return;
    }
    {
      std::lock_guard lock(bridge_->mutex);
      bridge_->state.pending_replies.erase(id_);
    }
    if (prompts::take_prompt(bridge_, id_, true)) {
      bridge_->publish_prompts();
    }
  }
  void disarm() { armed_ = false; }

 private:
  std::shared_ptr<Bridge> bridge_;
  std::string id_;
  bool armed_ = true;
};

}  // namespace

boost::asio::awaitable<Json> ask_questions(std::shared_ptr<Bridge> bridge, std::vector<PromptQuestion> questions,
                                           std::optional<std::string> request_id) {
  if (questions.empty()) {
    co_return Json{{"error", "Provide at least one question."}};
  }
  const std::string id = request_id.value_or("zanvel-q-" + new_request_id());
  auto [sender, receiver] = runtime::oneshot<Json>();
  {
    std::lock_guard lock(bridge->mutex);
    bridge->state.pending_replies.insert_or_assign(id, std::move(sender));
  }
  prompts::add_prompt(bridge, question_item(id, std::move(questions)), false, 0);
  AbandonGuard guard(bridge, id);
  auto reply = co_await receiver.receive();
  guard.disarm();
  if (!reply) {
    co_return Json{{"answers", Json::object()}, {"status", "cancelled"}};
  }
  co_return std::move(*reply);
}

}  // namespace zanvel::agent_bridge::actions
