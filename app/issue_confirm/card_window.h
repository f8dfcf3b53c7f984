// The "issue-confirm" window that shows a confirmation card, and the card surface over it: each
// card opens its own window on the main thread and is declined when the window cannot be built
// or is closed. The window functions run on the main thread; the surface is safe from any thread.
#pragma once

#include <memory>
#include <string_view>

#include "app/issue_confirm/issue_cards.h"
#include "app/shell/shell.h"

namespace zanvel::issue_confirm {

inline constexpr std::string_view kCardLabel = "issue-confirm";

// 560 x 620, decorated, centred, above other windows, focused, hidden at creation: the card
// shows it once its page has loaded.
shell::WindowSettings card_window_settings();

// Cards in windows of `app`, which outlives the surface's posted work.
std::shared_ptr<CardSurface> window_surface(shell::Shell& app);

}  // namespace zanvel::issue_confirm
