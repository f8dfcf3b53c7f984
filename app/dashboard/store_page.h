// The store page: the add-on rows, the installed extensions, the verified store listings, their
// problems, the installed companion apps' versions and the platform, built anew for each reply;
// and the commands that refresh the store, install, remove, enable, switch add-ons and open a
// listing's desktop app. The page sends a listing's id; the manager's own verified listing of
// that id is the one installed or opened.
#pragma once

#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "app/commands/inputs.h"
#include "app/dashboard/dashboard_state.h"

namespace zanvel::cloud_coding {
struct Config;
}

namespace zanvel::dashboard {

inline constexpr std::string_view kAgentsAddonId = "agents";
inline constexpr std::string_view kNoAppBundleText = "Extension has no desktop app bundle";
inline constexpr std::string_view kNoPluginManagerText = "The extension store is not available.";

// StoreView {addons, installed, store, problems, storeProblem, appVersions, targetPlatform}.
nlohmann::ordered_json store_view(const DashboardState& dash);

commands::CommandResult toggle_addon(const DashboardState& dash, const std::string& id, bool added);
commands::CommandResult set_extension_enabled(const DashboardState& dash, const std::string& id, bool enabled);
commands::CommandResult uninstall_extension(const DashboardState& dash, const std::string& id);

boost::asio::awaitable<commands::CommandResult> refresh_store(std::shared_ptr<DashboardState> dash);
// After the companion agents app, cloud coding (when this run has it) is brought in line with
// the sign-in.
boost::asio::awaitable<commands::CommandResult> install_listing(std::shared_ptr<DashboardState> dash,
                                                                std::shared_ptr<cloud_coding::Config> coding,
                                                                std::string id);
// Starts the listing's installed app (a staged companion update applied first); answers null.
boost::asio::awaitable<commands::CommandResult> open_listing_app(std::shared_ptr<DashboardState> dash,
                                                                 std::string id);

}  // namespace zanvel::dashboard
