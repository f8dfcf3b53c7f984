#include "app/selftest/startup_selftest.h"

#include <cstdio>

#include "app/island/view_state.h"
#include "core/log/log.h"
#include "core/settings/settings_store.h"
#include "core/util/read_file.h"

namespace zanvel::selftest::startup {
namespace {

namespace fs = std::filesystem;

bool setting_on(const LaunchAtLoginProbe& probe) { return probe.settings->get_flag("launchAtLogin") != false; }

bool setting_off(const LaunchAtLoginProbe& probe) { return probe.settings->get_flag("launchAtLogin") == false; }

// Writes the entry as it stands for starting at login.
bool register_entry(LaunchAtLoginProbe& probe) {
  return launch_at_login::sync_registration(launch_at_login::StartAtLogin::On, probe.registration).has_value();
}

void enable(LaunchAtLoginProbe& probe, bool& ok) {
  if (!probe.registered()) {
    ++probe.registrations;
    ok = register_entry(probe) && ok;
  }
  ok = store_launch_at_login(*probe.settings, true).has_value() && ok;
}

bool inactive_island(const settings::SettingsStore& settings) {
  const island::AppState state = island::load_face_preferences(settings);
  return island::phase_name(state.phase) == "idle" && !state.chat_replying && state.chat.empty();
}

bool check_registration(const fs::path& home, std::shared_ptr<settings::SettingsStore> settings) {
  std::error_code error;
  LaunchAtLoginProbe probe;
  probe.settings = std::move(settings);
  probe.registration = {home / "config", home / "bin" / "zanvel", fs::read_symlink("/proc/self/exe", error)};
  sync_registration(probe);
  if (probe.registrations != 1 || !probe.registered()) return false;
  sync_registration(probe);
  if (probe.registrations != 1) return false;
  // Lost outside the program: the next sync brings it back.
  fs::remove(probe.registration.entry_path(), error);
  sync_registration(probe);
  if (probe.registrations != 2 || !probe.registered()) return false;
  if (!unregister(probe) || probe.removals != 1 || probe.registered() || !setting_off(probe)) return false;
  sync_registration(probe);
  if (probe.registrations != 2 || probe.registered()) return false;
  if (!unregister(probe) || probe.removals != 1) return false;
  bool ok = true;
  enable(probe, ok);
  if (!ok || probe.registrations != 3 || !setting_on(probe)) return false;
  probe.fail_removal = true;
  if (unregister(probe) || probe.removals != 2 || !setting_on(probe) || !probe.registered()) return false;
  probe.fail_removal = false;
  return unregister(probe) && !probe.registered() && setting_off(probe);
}

}  // namespace

bool LaunchAtLoginProbe::registered() const {
  auto text = util::read_file_if_present(registration.entry_path());
  return text && *text && (*text)->find("\nHidden=true") == std::string::npos;
}

void sync_registration(LaunchAtLoginProbe& probe) {
  if (!probe.allowed || !setting_on(probe) || probe.registered()) return;
  if (!register_entry(probe)) return;
  ++probe.registrations;
  log::write_line("startup: launch at login registered");
}

std::expected<void, std::string> unregister(LaunchAtLoginProbe& probe) {
  if (probe.registered()) {
    ++probe.removals;
    // The one double of the test: a removal that the system refuses.
    if (probe.fail_removal) return std::unexpected(std::string("unregister failed"));
    if (auto removed = launch_at_login::unregister(probe.registration); !removed) return std::unexpected(removed.error().message);
  }
  return store_launch_at_login(*probe.settings, false);
}

std::expected<void, std::string> store_launch_at_login(settings::SettingsStore& settings, bool enabled) {
  return launch_at_login::save_setting(settings, enabled);
}

boost::asio::awaitable<bool> run(SelftestContext context) {
  if (!inactive_island(*context.settings)) {
    std::fputs("startup: app state did not start inactive\n", stderr);
    co_return false;
  }
  co_return check_registration(context.home, context.settings);
}

}  // namespace zanvel::selftest::startup
