// The "chat" self-test: drives the core's chat session end to end against the loopback mock
// model server (two tool calls and a streamed answer, the chat saved and listed, a closed chat
// giving way to a new one, a streaming turn cancelled cleanly), or with "--live" one real turn
// against the configured provider. Prints one result line on standard output.
#pragma once

#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/chat/session.h"
#include "core/selftest/context.h"

namespace zanvel::chat::selftest {

inline constexpr std::string_view kMockQuestion = "What is seven times six? Check the guide and open apps.";

// The text of the last assistant message, or "".
std::string answer_of(const ChatSessionState& state);
// The state's chat list holds its own chat id.
bool is_saved(const ChatSessionState& state);
// Any argument is exactly "--live".
bool wants_live(const std::vector<std::string>& args);

// The registry entry.
boost::asio::awaitable<bool> run(::zanvel::selftest::SelftestContext context);

}  // namespace zanvel::chat::selftest
