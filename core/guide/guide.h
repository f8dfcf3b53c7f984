// The zanvel_guide tool: one section of the built-in manual, or the list of sections. Pure
// lookups over static data; safe from any thread.
#pragma once

#include <nlohmann/json.hpp>

namespace zanvel::guide {

// {"guide": section, "topic": topic} for a known "topic" (trimmed, lower-cased), otherwise
// {"guide": the manual message, "topics": every topic}. Never fails.
nlohmann::json read_guide_section(const nlohmann::json& args);

}  // namespace zanvel::guide
