// A connected session's picture kept up to date from its events: the settle step that holds
// end-of-turn events back for the finish delay, the handlers of "turn_finished" and
// "session_update", the withdrawal of a session's items and the island's one-line preview. Runs
// in the protocol task and its timer tasks; the bridge lock is held only for short changes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/agent_bridge/bridge.h"

namespace zanvel::agent_bridge::events {

// True when the message was held back for the session's finished turn.
bool settle(const std::shared_ptr<Bridge>& bridge, std::uint64_t conn_id, const Json& message);

void on_turn_finished(const std::shared_ptr<Bridge>& bridge, std::uint64_t conn_id, const Json& message);
void on_session_update(const std::shared_ptr<Bridge>& bridge, std::uint64_t conn_id, const Json& message);

// Cancels the session's pending items (only its finished cards with `finished_only`).
void withdraw_session_items(const std::shared_ptr<Bridge>& bridge, const std::string& session_id, bool finished_only);

// One line of at most 72 characters; `fallback` when the text is blank.
std::string preview_line(std::string_view fallback, std::string_view text);

// The first user prompt in the first 32 KiB of a transcript, scrubbed, at most 1200 characters.
std::string transcript_first_prompt(const std::string& path);

// Whether the "agentBridgeEnabled" setting is explicitly false.
bool bridge_disabled(const Bridge& bridge);

// The session that `conn_id` speaks for, copied under the lock.
std::optional<ConnectedSession> session_of(Bridge& bridge, std::uint64_t conn_id);

}  // namespace zanvel::agent_bridge::events
