// The memory passes that a conversation hands its texts to: the extraction after each exchange
// (new facts into the inbox) and the end-of-conversation pass (a day summary, duplicate and wrong
// notes deleted or rewritten). One model call each; every failure is logged, never returned.
// Stateless; safe from any task (the store locks itself).
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/memory/model.h"
#include "core/memory/store.h"

namespace zanvel::memory::passes {

// build_request, one call of the memory model, parse_reply.
boost::asio::awaitable<std::expected<nlohmann::json, MemoryError>> ask_memory_model(MemoryModel& model,
                                                                                    std::string system,
                                                                                    std::string user);

std::string extraction_system_text();
std::string extraction_user_text(const std::vector<MemoryEntry>& notes, std::string_view core,
                                 std::string_view user_text, std::string_view reply_text,
                                 const std::vector<std::string>& actions);
std::string consolidation_system_text();
std::string consolidation_user_text(const std::vector<MemoryEntry>& notes, std::string_view core,
                                    std::string_view transcript);

// Asks unless the two texts hold 12 characters or fewer together; each returned item becomes an
// inbox note (a "core" item too: the dream pass decides on core memory).
boost::asio::awaitable<void> extract_exchange(MemoryStore& store, MemoryModel& model, std::string user_text,
                                              std::string reply_text, std::vector<std::string> actions);

// Asks unless the trimmed transcript is shorter than 21 characters, applies the reply and
// commits "chore(memory): consolidate session" when something changed.
boost::asio::awaitable<void> consolidate_session(MemoryStore& store, MemoryModel& model, std::string transcript);

// The reply's summary, deletes and rewrites against `notes` (every note but meetings); whether a
// file changed. The caller holds the state lock.
bool apply_session_reply(MemoryState& state, const nlohmann::json& reply, const std::vector<MemoryEntry>& notes);

}  // namespace zanvel::memory::passes
