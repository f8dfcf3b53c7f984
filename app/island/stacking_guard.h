// Keeps the island above the desktop's panels and docks. Window managers stack docks in the same
// layer as always-on-top windows, so a click on a panel raises it over the island; the guard
// follows the window manager's stacking list on the root window and raises the island again
// whenever a dock comes above it. It wakes only for changes of that list. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/shell/window.h"

namespace zanvel::island {

// True when a window of `docks` stands after `island` in `stacking` (bottom to top).
bool dock_above(const std::vector<std::uint64_t>& stacking, std::uint64_t island,
                const std::vector<std::uint64_t>& docks);

// Starts guarding `window` (realised) until it is destroyed. Nothing happens off X11.
void keep_above_docks(shell::Window& window);

}  // namespace zanvel::island
