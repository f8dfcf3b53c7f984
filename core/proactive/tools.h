// The five reminder and brief tools of the models: set_reminder, list_reminders,
// cancel_reminder, nudge_history and set_briefs, over the proactive store. Each call works on
// the store it is given; safe from any thread, file work on the calling thread.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/proactive/store.h"

namespace zanvel::proactive::tools {

// The process's store on `path` (open_store).
std::shared_ptr<ProactiveStore> open_context(const std::filesystem::path& home, const std::filesystem::path& path);

// The reply for one of the five names, none for any other. Arguments that are not an object
// count as an empty object; `now` is seconds since 1970.
std::optional<nlohmann::json> call(ProactiveStore& store, std::string_view name, const nlohmann::json& arguments,
                                   double now);

// Opens the store of `home` ("proactive.json"), calls with the clock's time and answers
// {"error": "Unknown tool <name>"} for a name that is not one of the five.
nlohmann::json call_at_home(const std::filesystem::path& home, std::string_view name,
                            const nlohmann::json& arguments);

}  // namespace zanvel::proactive::tools
