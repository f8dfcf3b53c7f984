#include "app/tray/tray.h"

#include <atomic>

#include <fmt/format.h>

#include "app/chat_window/chat_window.h"
#include "app/context/product_mark.h"
#include "app/shell/main_loop.h"
#include "app/updater/restart.h"
#include "core/log/log.h"
#include "core/util/atomic_write.h"

namespace zanvel::tray {
namespace {

std::atomic<bool> g_restart{false};

shell::TrayMenuItem action(std::string_view id, std::string_view text, bool enabled,
                           const std::function<void(std::string_view)>& on_event) {
  std::string key(id);
  return shell::TrayMenuItem{shell::TrayMenuItem::Kind::Action, key, std::string(text), enabled,
                             [on_event, key] { on_event(key); }};
}

shell::TrayMenuItem separator() { return shell::TrayMenuItem{shell::TrayMenuItem::Kind::Separator, "", "", true, {}}; }

shell::TrayMenuItem sign_in_entry(const TrayStatus& status, const std::function<void(std::string_view)>& on_event) {
  using provider::AccountReadiness;
  if (!status.account) {
    return action("tray-sign-in", "Sign In\u2026", false, on_event);
  }
  switch (status.account->readiness) {
    case AccountReadiness::GatewayNotConfigured:
      return action("tray-sign-in", "Sign In\u2026", false, on_event);
    case AccountReadiness::SignedOut:
      if (status.cloud_sign_in == provider::CloudSignIn::NotInThisBuild) {
        return action("tray-sign-in", kNoCloudSignIn, false, on_event);
      }
      return action("tray-sign-in", "Sign In\u2026", true, on_event);
    case AccountReadiness::Waitlisted:
    case AccountReadiness::Ready:
      break;
  }
  return action("tray-sign-out", "Sign Out", true, on_event);
}

std::string account_text(const provider::AccountState& account) {
  using provider::AccountReadiness;
  switch (account.readiness) {
    case AccountReadiness::GatewayNotConfigured:
      return "Zanvel gateway is not configured";
    case AccountReadiness::SignedOut:
      return "Signed out";
    case AccountReadiness::Waitlisted:
      return account.email ? "Signed in as " + *account.email + " (waitlisted)" : "Signed in (waitlisted)";
    case AccountReadiness::Ready:
      break;
  }
  return account.email ? "Signed in as " + *account.email : "Signed in";
}

void quit() {
  log::write_line("app: quitting");
  shell::exit_event_loop(0);
}

std::filesystem::path write_icon(const std::filesystem::path& folder) {
  auto png = context::encode_png(context::product_mark(32));
  if (!png) {
    log::write_line("tray: failed to write icon: " + png.error().message);
    return {};
  }
  std::filesystem::path path = folder / "tray-icon.png";
  if (auto written = util::atomic_write::write_file_atomic(path, *png); !written) {
    log::write_line("tray: failed to write icon: " + written.error().message);
    return {};
  }
  return path;
}

std::function<void(std::string_view)> event_handler(shell::Shell& shell) {
  shell::Shell* owner = &shell;
  return [owner](std::string_view id) { handle_tray_event(*owner, id); };
}

}  // namespace

std::string status_text(const TrayStatus& status) {
  if (status.account) {
    return account_text(*status.account);
  }
  if (status.readiness.status_subtitle.empty()) {
    return status.readiness.status_title;
  }
  return status.readiness.status_title + " \u2014 " + status.readiness.status_subtitle;
}

std::vector<shell::TrayMenuItem> build_menu(const TrayStatus& status,
                                            const std::function<void(std::string_view)>& on_event) {
  return {
      action("tray-chat", "Chat", true, on_event),
      action("tray-dashboard", "Dashboard", true, on_event),
      action("tray-onboarding", "Run Onboarding", true, on_event),
      separator(),
      action("tray-account-status", status_text(status), false, on_event),
      sign_in_entry(status, on_event),
      separator(),
      action("tray-restart", "Restart Zanvel", true, on_event),
      action("tray-quit", "Quit", true, on_event),
  };
}

const TrayActions::Action* TrayActions::find(std::string_view id) const {
  auto found = actions_.find(id);
  return found == actions_.end() ? nullptr : &found->second;
}

void install(shell::Shell& shell, const TrayStatus& status, const std::filesystem::path& icon_dir) {
  auto host = shell.states().get_or_manage<TrayHost>([] { return std::make_shared<TrayHost>(); });
  std::vector<shell::TrayMenuItem> menu = build_menu(status, event_handler(shell));
  std::filesystem::path icon = write_icon(icon_dir);
  auto created = host->trays.create(std::string(kTrayId), icon.string(), std::string(kTooltip));
  if (!created) {
    log::write_line(fmt::format("tray: unavailable ({}); continuing without tray icon", created.error().message));
    return;
  }
  (*created)->set_tooltip(kTooltip);
  (*created)->set_menu(std::move(menu));
  log::write_line("tray: installed");
}

void refresh_menu(shell::Shell& shell, const TrayStatus& status) {
  auto host = shell.states().get<TrayHost>();
  shell::Tray* tray = host ? host->trays.find(kTrayId) : nullptr;
  if (tray == nullptr) {
    return;
  }
  tray->set_menu(build_menu(status, event_handler(shell)));
}

void handle_tray_event(shell::Shell& shell, std::string_view id) {
  if (id == "tray-quit") {
    quit();
    return;
  }
  if (id == "tray-chat") {
    chat_window::open_async(shell);
    return;
  }
  if (id == "tray-restart") {
    updater_service::restart_app(shell);
    return;
  }
  auto actions = shell.states().get<TrayActions>();
  // The status line is not an action, whatever is registered under its id.
  if (!actions || id == "tray-account-status") {
    return;
  }
  if (const TrayActions::Action* chosen = actions->find(id)) {
    (*chosen)(shell);
  }
}

bool restart_requested() { return g_restart.load(); }

void request_restart() { g_restart.store(true); }

}  // namespace zanvel::tray
