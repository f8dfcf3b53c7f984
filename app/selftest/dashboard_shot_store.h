// The store behind the "dashboard-shot" pictures: a plugin manager over a signed index of
// fixture listings in the scratch home, so that the store page shows its community list. For
// the self-test only; made once, before the window opens.
#pragma once

#include <array>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>

namespace zanvel::settings {
class SettingsStore;
}
namespace zanvel::plugins {
class PluginManager;
}

namespace zanvel::selftest::dashboard_shot {

// The names of the index's listings, which the store page shows.
inline constexpr std::array<std::string_view, 2> kListingNames = {"Web Notes", "Pomodoro"};

// Writes the index to "store-fixture" in `home`, points the settings at it and gives the manager
// that reads it.
std::expected<std::shared_ptr<plugins::PluginManager>, std::string> fixture_store(
    const std::filesystem::path& home, std::shared_ptr<settings::SettingsStore> settings,
    boost::asio::any_io_executor executor);

}  // namespace zanvel::selftest::dashboard_shot
