// The island's extra head windows ("head-<id>"): closed, opened and moved, and sent their own
// "app-state", in one main-thread step. The island overlays hook in their hit-region registry and
// their watch of each new head window (HeadWindowHooks). Main thread only, except the builders.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/shell/shell.h"
#include "app/shell/window_settings.h"

namespace zanvel::island_heads {

struct HeadPlacement {
  std::string label;
  double x = 0;  // logical at creation, then physical through to_physical_coordinate
  double y = 0;
};

struct HeadState {
  std::string label;
  nlohmann::ordered_json app_state;
};

struct HeadsUpdate {
  std::vector<std::string> close;
  std::vector<HeadPlacement> place;
  std::vector<HeadState> states;
};

// What the island overlays do for a new head window; a managed state, each hook optional.
struct HeadWindowHooks {
  // Makes sure the shared hit-region registry exists.
  std::function<void(shell::Shell&)> ensure_hit_regions;
  // Registers the window with the island watch.
  std::function<std::expected<void, shell::ShellError>(shell::Shell&, shell::Window&)> watch;
};

// "head-" and `id`, every character (not byte) other than an ASCII letter or digit written as one
// "-"; when any was replaced, "-" and a short hash of the id follow, so that ids such as "a b" and
// "a/b" never share a window.
std::string head_label(std::string_view id);

// The head window: the bare document, "Zanvel Agent", 720 x 680 at the logical position, overlay
// settings and not focusable.
shell::WindowSettings head_window_settings(std::string_view label, double x, double y);

// A head window's new rectangle after the island moved (size not applied).
struct HeadMove {
  std::string label;
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

// Moves each existing head window ("island_heads: failed to reposition <label>: <error>").
void reposition(shell::Shell& shell, const std::vector<HeadMove>& moves);

// Closes, then opens (shown once its page has loaded) or moves, then sends the states; each
// failure is logged
// ("island_heads: failed to close|open|position <label>: <error>",
// "island_heads: emit_to <label> failed: <error>") and the rest goes on.
void apply_heads(shell::Shell& shell, const HeadsUpdate& update);

}  // namespace zanvel::island_heads
