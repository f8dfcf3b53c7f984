// The running-agents mirror of outside coding-agent sessions: progress and latest output read
// from the end of each session's transcript file, stored in the registry's live progress. The
// reader blocks on file input (run it on the blocking pool); the pass holds the registry's lock
// only to copy and to store.
#pragma once

#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/runtime/watch.h"
#include "core/subagents/registry.h"

namespace zanvel::subagents::zoo {

using JsonIterator = nlohmann::json::const_iterator;

// At most the last 64 KiB; only the user's own regular file is read. Never fails.
agent_bridge::LiveProgress read_transcript_progress(const std::optional<std::string>& path);
// The label of the next block in [it, end) that has one; `it` is left after it.
std::optional<std::string> block_text(JsonIterator& it, JsonIterator end);
std::size_t count_completed_todos(const nlohmann::json& todos);
std::optional<nlohmann::json> next_in_progress_todo(JsonIterator& it, JsonIterator end);
// One pass over the registry's outside sessions.
boost::asio::awaitable<void> mirror_sessions(std::shared_ptr<Subagents> registry);
// Hands the registry each changed list of outside sessions the feed publishes and mirrors their
// transcripts after every publication, until the feed's sender goes. Waits on the feed alone
// between lists.
boost::asio::awaitable<void> follow_sessions(std::shared_ptr<Subagents> registry,
                                             runtime::WatchReceiver<std::vector<ConnectedSession>> feed);

}  // namespace zanvel::subagents::zoo
