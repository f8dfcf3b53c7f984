// The one dashboard window, labelled "dashboard": opened or brought forward on request (the tray's
// "Dashboard", the island's dashboard action, a zanvel://updates link), optionally on a named page.
// Main thread only, except the pure address builder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/shell/shell.h"
#include "app/shell/window_settings.h"

namespace zanvel::dashboard {

// "index.html?view=dashboard", plus "&page=" and the page unchanged when one is given.
std::string dashboard_page_address(std::optional<std::string_view> page);

// The window's settings on `page`: "Zanvel Dashboard", 920 x 700, at least 760 x 520, in the
// closable windows' web process.
shell::WindowSettings dashboard_window_settings(std::optional<std::string_view> page);

// Creates the window on `page`, shown once its page has loaded, or brings the existing one
// forward and, with a page, sends it "dashboard-navigate". A failed creation is logged as "dashboard: failed to open window: <error>";
// everything done to an existing window is best effort.
void open_dashboard(shell::Shell& app, std::optional<std::string> page = std::nullopt);

// Registers the openers: the tray entry "tray-dashboard", the link kinds "update" and "updates"
// (on the updates page) and the island's dashboard action.
void register_dashboard_openers(shell::Shell& app);

}  // namespace zanvel::dashboard
