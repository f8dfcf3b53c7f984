// The updater service of the desktop app: its parts taken from the shell's managed states (the
// dashboard's update status, the island, the voice agent, the onboarding check), the platform's
// presence, the built-in release key and the user's install folders; registered as a managed
// state, where the restart finds it. Main thread, once, after the tray.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "app/shell/shell.h"
#include "app/startup/platform_ports.h"
#include "core/runtime/runtime.h"
#include "core/settings/settings_store.h"

namespace zanvel::updater_service {

struct DesktopInputs {
  shell::Shell* app = nullptr;
  runtime::Runtime* runtime = nullptr;
  std::filesystem::path home;
  std::shared_ptr<settings::SettingsStore> settings;
  // None without an X display: the away tick then never installs.
  const app::PlatformPorts* ports = nullptr;
};

// Fails with "no dashboard state" when the dashboard is not registered; nothing runs then.
std::expected<void, std::string> start(const DesktopInputs& inputs);

}  // namespace zanvel::updater_service
