// The recall tool over the memory port: arguments "query", "scope" (trimmed, "all" when empty)
// and "days" (whole days, 30 when missing or out of range). Blocking; safe from any thread.
#pragma once

#include <filesystem>

#include <nlohmann/json.hpp>

#include "core/chat/memory_port.h"

namespace zanvel::chat::tools {

nlohmann::json recall(const nlohmann::json& args, MemoryStore& store, const std::filesystem::path& home);

}  // namespace zanvel::chat::tools
