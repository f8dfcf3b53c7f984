// Reads the loose "questions" arrays that agents and tools send into question records. Pure;
// safe from any thread.
#pragma once

#include <vector>

#include "core/agent_bridge/types.h"

namespace zanvel::agent_bridge {

// Never fails: wrong shapes are skipped or defaulted. Anything but an array gives none.
std::vector<PromptQuestion> parse_questions(const Json& elements);

}  // namespace zanvel::agent_bridge
