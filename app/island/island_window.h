// The island window: opened once at start-up at its stored placement, with its watch thread, and
// the commands through which its page saves its placement, sets its frame, reports its hit
// rectangles, holds the pointer and asks for its environment. Main thread only, except the
// frame clamp.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/commands/dispatch.h"
#include "app/island/geometry.h"
#include "app/shell/error.h"
#include "app/windows/island_heads.h"

namespace zanvel::shell {
class Shell;
class Window;
}  // namespace zanvel::shell

namespace zanvel::island {

inline constexpr std::string_view kIslandLabel = "island";

// Builds the island window, places it, starts its watch and shows it once its page has loaded.
std::expected<std::shared_ptr<shell::Window>, shell::ShellError> open_island_window(shell::Shell& app);

// The hooks of the head windows: the shared hit-rectangle map and a watch thread each.
std::shared_ptr<island_heads::HeadWindowHooks> head_window_hooks();

// The placement state's displays when it holds any, else a fresh list. Main thread.
std::vector<IslandDisplay> known_displays(shell::Shell& app);

// `frame` kept on the displays: at most the size of its display, overlapping it by a pixel at least.
IslandWindowFrame keep_on_displays(IslandWindowFrame frame, const std::vector<IslandDisplay>& displays);

// {"placement", "displays", "reduceMotion", "overlayMode": "window"}, refreshing the placement
// state's displays and normalising its placement against them.
nlohmann::ordered_json island_env(shell::Shell& app);

// The "set_interactive" row alone, for the self-tests whose island only reports its hit areas.
void add_set_interactive(commands::CommandTable& table);

// The rows of "island_save_placement", "island_set_frame", "island_get_env", "set_interactive"
// and "island_pointer_grab".
void add_island_commands(commands::CommandTable& table);

}  // namespace zanvel::island
