// The chat's "remember" tool: saves one item to the memory inbox and answers the model with a
// small JSON object. Stateless; safe from any thread (the memory store locks itself).
#pragma once

#include <nlohmann/json.hpp>

#include "core/chat/memory_port.h"

namespace zanvel::chat::tools {

inline constexpr const char* kWebLinksUnavailable = "Saving web links is not available on this system yet.";

// {"error": ...} when a web link was given; else {"ok": true, "stored": <what the store said>}.
nlohmann::json remember(const nlohmann::json& args, MemoryStore& store);

}  // namespace zanvel::chat::tools
