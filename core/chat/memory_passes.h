// The two memory passes the chat hands its exchanges and closed conversations to, written over
// the memory store port: prompt building, the one model call, and storing what comes back. A
// store implementation runs them from its own `extract_exchange` and `consolidate_session`.
// Stateless; safe from any thread (the store locks itself).
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/chat/memory_port.h"

namespace zanvel::chat::memory_passes {

// The passes' request: the system text, one user message, a JSON reply asked for.
nlohmann::json build_request(std::string_view system, std::string_view user);

// Asks the memory model and reads the JSON object out of its reply.
boost::asio::awaitable<std::expected<nlohmann::json, std::string>> ask_memory_model(PassModel& model,
                                                                                    std::string system,
                                                                                    std::string user);

std::string extraction_system_text();
std::string extraction_user_text(const std::vector<MemoryItem>& notes, std::string_view core,
                                 std::string_view user_text, std::string_view reply_text,
                                 const std::vector<std::string>& actions);
std::string consolidation_system_text();
// `notes` are the notes the reply is applied to (no "meeting" notes); the first 120 are shown.
std::string consolidation_user_text(const std::vector<MemoryItem>& notes, std::string_view core,
                                    std::string_view transcript);

// After one exchange: asks the model unless the texts are 12 characters or fewer together, and
// stores every returned item in the inbox. Logs what it learned or why it failed.
boost::asio::awaitable<void> extract_exchange(MemoryStore& store, PassModel& model, std::string user_text,
                                              std::string reply_text, std::vector<std::string> actions);

// Applies an end-of-conversation reply to the notes it was made from; true when a note changed.
using ApplySessionReply = std::function<bool(const nlohmann::json& reply, const std::vector<MemoryItem>& notes)>;

// At the end of a conversation: asks the model unless the trimmed transcript is shorter than 21
// characters, then applies its reply. Logs the result.
boost::asio::awaitable<void> consolidate_session(MemoryStore& store, PassModel& model, std::string transcript,
                                                 const ApplySessionReply& apply);

}  // namespace zanvel::chat::memory_passes
