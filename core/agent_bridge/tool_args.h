// Argument reading shared by the agent tools. Pure; safe from any thread.
#pragma once

#include <optional>
#include <string>

#include "core/agent_bridge/bridge.h"

namespace zanvel::agent_bridge::tools {

// The member when it is a JSON string, else empty.
std::string text_arg(const Json& args, const char* name);
// text_arg trimmed of Unicode white space.
std::string trimmed_arg(const Json& args, const char* name);
Json error(const std::string& message);
Json no_session(const std::string& session_id);
// The first session with that id, copied under the lock.
std::optional<ConnectedSession> find_session(Bridge& bridge, const std::string& session_id);

}  // namespace zanvel::agent_bridge::tools
