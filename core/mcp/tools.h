// The five tools of the MCP server: their declarations and their calls over the memory and the
// activity timeline. Called on the server's one thread.
#pragma once

#include <nlohmann/json.hpp>

#include "core/mcp/server.h"

namespace zanvel::mcp::tools {

// The tool objects in their fixed order.
nlohmann::json list_tools();

// A complete response to one "tools/call" request.
nlohmann::json call_tool(server::McpServerState& state, const nlohmann::json& id, const nlohmann::json& params,
                         bool versioned);

}  // namespace zanvel::mcp::tools
