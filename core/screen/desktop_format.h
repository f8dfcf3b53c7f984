// The replies of the desktop tools for windows, apps, URLs and tabs: the records of the
// DesktopPort turned into the small JSON objects the model reads, and the choice of the installed
// app a name means. Every failure is a reply with "error" (or "note"). Stateless; the operations
// block on the port calls they make.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/desktop/ports.h"
#include "core/screen/screen_service.h"

namespace zanvel::screen {

// Only the letters and digits of `name`, lower-cased: "Google Chrome" gives "googlechrome".
std::string normalise_app_name(std::string_view name);

// list_open: "apps" (one line an app), "screen_in_view" and "screens".
nlohmann::json describe_open_windows(ScreenService& screen, desktop::DesktopPort& desktop);

// list_tabs: one array of lines per browser, or a note, or an error.
nlohmann::json describe_browser_tabs(desktop::DesktopPort& desktop);

// open_app: launches the one installed app `request` means, or lists the candidates.
nlohmann::json open_app_tool(desktop::DesktopPort& desktop, std::string_view request);

// open_url: {"ok": true} or the error.
nlohmann::json open_url_tool(desktop::DesktopPort& desktop, const std::string& url);

// switch_tab: {"ok": true} or the port's error text.
nlohmann::json switch_tab_tool(desktop::DesktopPort& desktop, const std::string& tab_id);

}  // namespace zanvel::screen
