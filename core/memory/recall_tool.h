// The recall tool of the voice agent: one search over the Markdown memory, the day summaries and
// the screen activity of the store's home folder. Blocking; safe from any thread.
#pragma once

#include <nlohmann/json.hpp>

#include "core/memory/store.h"

namespace zanvel::memory::query {

// Arguments "query", "scope" (default "all") and "days" (whole days, 30 when missing or below 1).
nlohmann::json recall(MemoryStore& store, const nlohmann::json& arguments);

}  // namespace zanvel::memory::query
