#include "app/dashboard/dashboard_window.h"

#include <memory>
#include <utility>

#include "app/island/drop_listeners.h"
#include "app/startup/links.h"
#include "app/tray/tray.h"
#include "app/windows/windows.h"
#include "core/log/log.h"

// GTK last: its X11 headers define macros that clash with the headers above.
#include <webkit2/webkit2.h>

namespace zanvel::dashboard {

std::string dashboard_page_address(std::optional<std::string_view> page) {
  std::string address = "index.html?view=dashboard";
  if (page) {
    address += "&page=";
    address += *page;
  }
  return address;
}

shell::WindowSettings dashboard_window_settings(std::optional<std::string_view> page) {
  shell::WindowSettings settings;
  settings.label = std::string(windows::kDashboardLabel);
  settings.url = windows::app_page_url(dashboard_page_address(page));
  settings.title = "Zanvel Dashboard";
  settings.size = {920, 700};
  settings.min_size = shell::Size{760, 520};
  settings.resizable = true;
  settings.decorated = true;
  settings.focused = true;
  settings.web_process_group = std::string(windows::kClosableWindowsProcess);
  return settings;
}

void open_dashboard(shell::Shell& app, std::optional<std::string> page) {
  if (auto existing = app.window(windows::kDashboardLabel)) {
    if (page) (void)existing->emit("dashboard-navigate", nlohmann::ordered_json(*page));
    windows::bring_forward(*existing);
    return;
  }
  std::optional<std::string_view> asked;
  if (page) asked = *page;
  shell::WindowSettings settings = dashboard_window_settings(asked);
  settings.visible = false;
  // Sized only when shown: its first draw then leaves the main thread free to serve the page's
  // code while the page starts.
  settings.realized_while_hidden = false;
  auto built = app.create_window(std::move(settings));
  if (!built) {
    log::write_line("dashboard: failed to open window: " + built.error().message);
    return;
  }
  windows::set_window_icon(**built);
  windows::show_once_loaded(*built);
}

void register_dashboard_openers(shell::Shell& app) {
  auto& states = app.states();
  auto actions = states.get_or_manage<tray::TrayActions>([] { return std::make_shared<tray::TrayActions>(); });
  actions->set("tray-dashboard", [](shell::Shell& shell) { open_dashboard(shell); });
  auto links = states.get_or_manage<app::LinkHandlers>([] { return std::make_shared<app::LinkHandlers>(); });
  auto on_updates = [](shell::Shell& shell, const std::string&) { open_dashboard(shell, std::string("updates")); };
  links->set("update", on_updates);
  links->set("updates", on_updates);
  states.manage(std::make_shared<island::DashboardOpener>(
      island::DashboardOpener{[](shell::Shell& shell, std::optional<std::string> page) {
        open_dashboard(shell, std::move(page));
      }}));
}

}  // namespace zanvel::dashboard
