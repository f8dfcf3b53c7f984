// Narration: a long extension tool runs in the background while she says a short intro, its
// progress shows on the island, and its result is handed to her to say in one turn. These are
// the steps of that protocol; the pending call lives in the actor's state.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/agent/actor_state.h"
#include "core/agent/tool_runner.h"

namespace zanvel::agent {

namespace events {

// {"id", "name", "scheduling": "WHEN_IDLE", "response": body}.
nlohmann::json function_response(const std::string& id, const std::string& name, nlohmann::json body);

}  // namespace events

namespace narration {

inline constexpr std::string_view kStartMessage =
    "It is starting. Say one brief 2 to 4 word intro like \"On it.\" and stop; its progress shows on screen "
    "and the result to speak arrives next. Do not call any tools.";
inline constexpr std::string_view kDoneMessage =
    "It is done. Keep talking as yourself, in the same tone and pace as your last sentence, and say exactly "
    "this in one turn, with nothing added before or after it and without calling any tools.";
inline constexpr std::string_view kMissingExtension = "That extension is no longer installed.";

// Answers the call at once, shows its label and starts its narration task.
void start(Actor& agent, tool_runner::BatchEntry call);

// The extension call of one narrated tool, reporting progress and then its result.
boost::asio::awaitable<void> run_narration(runtime::Runtime& runtime, std::string call_id, std::string tool_name,
                                           nlohmann::json arguments, WakingSender<NarrationUpdate> updates,
                                           std::shared_ptr<ExtensionHost> host);

// Tries to put Progress on the queue without waiting; dropped when full.
void report_progress(const WakingSender<NarrationUpdate>& updates, const std::string& call_id, std::string text);

// (what she will say, the function response) when a response waits and she is silent.
std::optional<std::pair<std::string, nlohmann::json>> take_cue(PendingNarration& pending, bool speaking);

// One update taken from the narration queue.
void receive(Actor& agent, NarrationUpdate update);

}  // namespace narration

}  // namespace zanvel::agent
