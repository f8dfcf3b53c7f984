// The process's file mode mask: owner-only for everything it and its libraries create, the
// user's own mask for the programs it launches. owner_only_file_mask() runs once, first thing
// in main, before any thread starts; the reads are safe from any thread and from a forked child.
#pragma once

#include <sys/types.h>

#include <optional>

namespace zanvel::util {

// Sets the mask to 077 and keeps the one the process started with.
void owner_only_file_mask();

// The mask the process started with; none when owner_only_file_mask() never ran.
std::optional<mode_t> user_file_mask();

// Puts the user's mask back, as a launched program or a process image about to replace this one
// needs it; does nothing when owner_only_file_mask() never ran.
void restore_user_file_mask();

}  // namespace zanvel::util
