// Reading subagents.json back at start-up: the jobs that can be followed keep working under a
// watcher, the others become problems with the restart notice. Runs once, on the start-up thread.
#pragma once

#include "core/subagents/registry.h"

namespace zanvel::subagents::jobs {

inline constexpr std::string_view kRestartNotice =
    "Zanvel restarted while this was running. Open the thread in Zanvel Agents Chat to see where it is, "
    "or tell it what to do next.";

// A file that does not read is kept aside (and logged) before anything can replace it.
void restore(Subagents& registry);

}  // namespace zanvel::subagents::jobs
