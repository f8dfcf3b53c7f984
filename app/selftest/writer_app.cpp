#include "app/selftest/writer_app.h"

#include "app/island/live_state.h"
#include "app/startup/steps.h"

namespace zanvel::selftest::writer_app {
namespace {

std::expected<void, std::string> desktop_ports(app::StartupState& state) {
  state.ports = app::platform_ports();
  return {};
}

}  // namespace

std::expected<void, std::string> setup(shell::Shell& app, runtime::Runtime& runtime, const std::filesystem::path& home,
                                       std::shared_ptr<settings::SettingsStore> settings) {
  app::StartupState state;
  state.shell = &app;
  state.runtime = &runtime;
  state.home = home;
  state.settings = settings;
  using app::OnFailure;
  const app::StartupStep steps[] = {
      {"account", OnFailure::Stop, app::steps::open_account},
      {"provider store", OnFailure::Stop, app::steps::load_provider_store},
      {"platform ports", OnFailure::Log, desktop_ports},
      {"writer state", OnFailure::Stop, app::steps::build_writer_state},
  };
  if (auto built = app::run_steps(state, steps); !built) return built;
  island::manage_live_state(app, island::LiveAppState::for_shell(app, island::load_face_preferences(*settings)));
  return {};
}

}  // namespace zanvel::selftest::writer_app
