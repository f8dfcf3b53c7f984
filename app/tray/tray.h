// The tray icon "zanvel-tray" and its menu: chat, dashboard, onboarding, the status line with its
// sign-in entry, restart and quit. The menu follows the provider readiness, and the account state
// once there is an account service. The chat, restart and quit entries act here; the others run
// the actions their owners register (TrayActions). Main thread only, except the menu builders.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/shell.h"
#include "app/shell/tray.h"
#include "core/provider/account_state.h"
#include "core/provider/context.h"
#include "core/provider/readiness.h"

namespace zanvel::tray {

inline constexpr std::string_view kTrayId = "zanvel-tray";
inline constexpr std::string_view kTooltip = "Zanvel";

// What the menu's status line and sign-in entry follow.
// The sign-in entry of a build without a Zanvel Cloud address, shown disabled.
inline constexpr std::string_view kNoCloudSignIn = "Sign In\u2026 (no Zanvel Cloud in this build)";

struct TrayStatus {
  provider::ProviderReadiness readiness;
  // None until the program has an account service: the status line then shows the readiness and
  // signing in is not offered.
  std::optional<provider::AccountState> account;
  // A build without a Zanvel Cloud address offers no sign-in, and its entry says so.
  provider::CloudSignIn cloud_sign_in = provider::CloudSignIn::Offered;
};

// The status line text: the account's as tabled, else the readiness title and subtitle.
std::string status_text(const TrayStatus& status);

// The nine entries, each action calling `on_event` with the entry's id.
std::vector<shell::TrayMenuItem> build_menu(const TrayStatus& status,
                                            const std::function<void(std::string_view)>& on_event);

// Menu actions by entry id, registered by their owners (the dashboard, the onboarding, the
// account). A managed state of the shell; main thread only.
class TrayActions {
 public:
  using Action = std::function<void(shell::Shell&)>;
  void set(std::string id, Action action) { actions_[std::move(id)] = std::move(action); }
  const Action* find(std::string_view id) const;

 private:
  std::map<std::string, Action, std::less<>> actions_;
};

// The shell's trays; a managed state so that the menu can be replaced later.
struct TrayHost {
  shell::Trays trays;
};

// Builds the menu and the icon (the product mark written as "tray-icon.png" into `icon_dir`) and
// logs "tray: installed", or the reason it is not.
void install(shell::Shell& shell, const TrayStatus& status, const std::filesystem::path& icon_dir);

// Puts a menu built from `status` on the installed icon; nothing when there is none.
void refresh_menu(shell::Shell& shell, const TrayStatus& status);

// "tray-chat" opens the chat, "tray-quit" quits, "tray-restart" restarts, other ids run their
// registered action; unknown ids and the status line do nothing.
void handle_tray_event(shell::Shell& shell, std::string_view id);

// Set by "tray-restart": the desktop mode starts the program again once its loop has ended.
bool restart_requested();
void request_restart();

}  // namespace zanvel::tray
