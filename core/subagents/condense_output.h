// The short summary of an agent's finished output that the island and the agent tools show.
// Patterns are compiled once; safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace zanvel::subagents::finish {

// At most 360 characters: the "For you:" section (or the whole scrubbed text), its first four
// plain lines; "Finished: <title>" or "Finished its current turn." when nothing is left.
std::string condense_output(std::string_view output, std::string_view title);

}  // namespace zanvel::subagents::finish
