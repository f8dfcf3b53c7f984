// The pending island items of the bridge (add, take, hand to an away notifier while the user is
// idle), the two messages sent back to sessions, and the island's answer path. Called from tasks
// of the shared runtime; each call takes the bridge lock only for its map changes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/agent_bridge/bridge.h"

namespace zanvel::agent_bridge::prompts {

// Adds or replaces the item; with `remember_connection`, records `conn_id` as its owner. Then
// publishes the prompt list and runs dispatch_due.
void add_prompt(const std::shared_ptr<Bridge>& bridge, IslandPromptItem item, bool remember_connection,
                std::uint64_t conn_id);

// Removes the item (and with `forget_question` its owner); withdraws it from the away notifier
// when it was presented. Does not publish.
std::optional<IslandPromptItem> take_prompt(const std::shared_ptr<Bridge>& bridge, const std::string& id,
                                            bool forget_question);

// Hands the due items to the away notifier while the user is idle; otherwise keeps one re-check
// task waiting.
void dispatch_due(const std::shared_ptr<Bridge>& bridge);

// {"type":"answer_question"} with the answers, the comment and "cancelled" false.
void answer_question_message(Bridge& bridge, std::uint64_t conn_id, const std::string& request_id,
                             const records::PromptAnswers& answers, const std::string& comment);

// The island's answer to a pending item: the item leaves the island and the answer goes to the
// session, to the assistant's waiting question, or to the answer hand-off.
void deliver(const std::shared_ptr<Bridge>& bridge, IslandAnswer answer);

// The user dismissed item `id` on the island: it is taken; a waiting question of the assistant
// ends as cancelled.
void dismiss(const std::shared_ptr<Bridge>& bridge, const std::string& id);

}  // namespace zanvel::agent_bridge::prompts

namespace zanvel::agent_bridge::protocol {

// {"type":"send_prompt"} with a new request id, the text and the mode.
void send_prompt_message(Bridge& bridge, std::uint64_t conn_id, const std::string& text, const std::string& mode);

}  // namespace zanvel::agent_bridge::protocol

namespace zanvel::agent_bridge::format {

// One member per question id: {"selected": [labels], "text": text}.
Json answer_json(const records::PromptAnswers& answers);

}  // namespace zanvel::agent_bridge::format
