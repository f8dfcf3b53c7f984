// The "mcp" self-test: one fixed conversation with the MCP server, through a `zanvel --mcp`
// child when the running program is zanvel, else through the message handler in this process.
#pragma once

#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/selftest/context.h"

namespace zanvel::mcp::selftest {

// The nine requests of the conversation (one notification among them).
std::vector<nlohmann::json> requests();

boost::asio::awaitable<bool> run(::zanvel::selftest::SelftestContext context);

}  // namespace zanvel::mcp::selftest
