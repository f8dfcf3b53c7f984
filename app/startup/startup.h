// The desktop start-up: the fixed order of steps that builds the app's shared services once the
// shell's loop runs, registers the managed states, installs the tray and handles the launch
// links, then logs "app: launched (inactive)". Runs on the main thread, once per process.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/context/context.h"
#include "app/shell/shell.h"
#include "app/startup/platform_ports.h"
#include "core/capture/service.h"
#include "core/runtime/runtime.h"
#include "core/screen/screen_service.h"
#include "core/secrets/secret_store.h"
#include "core/settings/settings_store.h"
#include "core/writer/service.h"

namespace zanvel::app {

// The home folder, as a managed state.
struct HomeFolder {
  std::filesystem::path path;
};

// What the steps build and hand on to later steps.
struct StartupState {
  shell::Shell* shell = nullptr;
  runtime::Runtime* runtime = nullptr;
  const context::AppContext* context = nullptr;
  // The whole command line, program path first.
  std::vector<std::string> args;
  std::filesystem::path home;
  std::shared_ptr<settings::SettingsStore> settings;
  // None without an X display.
  std::optional<PlatformPorts> ports;
  // Built from the bundle's screen port; none without a bundle.
  std::shared_ptr<screen::ScreenService> screen;
  // Running from the "capture" step; none without an activity port.
  std::shared_ptr<capture::CaptureService> capture;
  // Built by the "writer state" step.
  std::shared_ptr<writer::WriterService> writer;
  // The process's one secret store, from the "secret store" step on.
  std::shared_ptr<secrets::SecretStore> secrets;
};

enum class OnFailure {
  Stop,  // the step's error ends the start-up
  Log,   // the step's error is logged and the start-up goes on
};

struct StartupStep {
  std::string_view name;
  OnFailure on_failure;
  std::function<std::expected<void, std::string>(StartupState&)> run;
};

// The steps in their order.
std::vector<StartupStep> startup_steps();

// Runs `steps` in order. A Stop step's failure is returned at once and the later steps are not
// run; a Log step's failure is logged as "app: <step> failed: <error>".
std::expected<void, std::string> run_steps(StartupState& state, std::span<const StartupStep> steps);

// The setup hook: runs startup_steps(). Its error text is what follows "Failed to setup app: ".
std::expected<void, std::string> setup(StartupState& state);

}  // namespace zanvel::app
