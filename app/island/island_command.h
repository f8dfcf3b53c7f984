// The core's commands to the island page ("island-command": open or close its composer, open a
// prompt) and the switch that lets the island window take the keyboard while its composer is
// open. Safe to call from any thread: window requests are posted to the main thread, never
// waited for.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

namespace zanvel::shell {
class Shell;
}

namespace zanvel::island {

struct OpenCompose {
  std::optional<bool> focus = {};
  std::optional<bool> for_prompt = {};
  std::optional<std::string> prompt_id = {};
  std::optional<std::string> draft = {};
};

struct CloseCompose {
  std::optional<bool> dismiss_viewed_finished = {};
};

struct OpenPrompt {
  std::string prompt_id = {};
  std::optional<bool> focus = {};
};

using IslandCommand = std::variant<OpenCompose, CloseCompose, OpenPrompt>;

// {"type": variant, then the present fields in order, snake_case}; absent fields are left out.
nlohmann::ordered_json to_json(const IslandCommand& command);

// The island's interaction flags, a managed state. `focusable` doubles as the composer-open flag;
// `hit_rects_reported` turns true at the island page's first hit-rectangle report.
struct IslandInteraction {
  std::atomic<bool> focusable{false};
  std::atomic<bool> hit_rects_reported{false};
};

// Applies the focus rule (open with focus: focusable; close: not focusable), then emits
// "island-command" to every page; a failed emit is logged and the command dropped.
void send_island_command(shell::Shell& app, const IslandCommand& command);

// Swaps the focusable flag; on a change (or without the flag) asks the "island" window to accept
// the focus or not, and to take it when `focusable`. Failures are logged.
void set_island_focusable(shell::Shell& app, bool focusable);

}  // namespace zanvel::island
