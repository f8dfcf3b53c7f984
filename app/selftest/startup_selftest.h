// The "startup" self-test: a fresh home's island state starts inactive, and the launch-at-login
// entry follows "launchAtLogin" both ways, comes back after it was lost, and keeps the setting on
// when taking it away fails. The entry lives in the test's home, never the user's.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/launch_at_login/launch_at_login.h"
#include "core/selftest/context.h"

namespace zanvel::settings {
class SettingsStore;
}

namespace zanvel::selftest::startup {

struct LaunchAtLoginProbe {
  std::uint64_t registrations = 0;
  std::uint64_t removals = 0;
  std::shared_ptr<settings::SettingsStore> settings;
  launch_at_login::Registration registration;
  bool allowed = true;
  bool fail_removal = false;

  // Whether the entry is there and not hidden.
  bool registered() const;
};

void sync_registration(LaunchAtLoginProbe& probe);
std::expected<void, std::string> unregister(LaunchAtLoginProbe& probe);
std::expected<void, std::string> store_launch_at_login(settings::SettingsStore& settings, bool enabled);

boost::asio::awaitable<bool> run(SelftestContext context);

}  // namespace zanvel::selftest::startup
