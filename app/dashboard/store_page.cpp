#include "app/dashboard/store_page.h"

#include <cstring>
#include <map>
#include <optional>

#include <fmt/format.h>

#include "core/account/account_service.h"
#include "core/cloud_coding/service.h"
#include "core/log/log.h"
#include "core/plugins/app_install.h"
#include "core/plugins/app_pending.h"
#include "core/plugins/plugin_manager.h"
#include "core/settings/settings_store.h"
#include "core/util/start_detached.h"

namespace zanvel::dashboard {
namespace {

using commands::CommandResult;
using Json = nlohmann::ordered_json;

constexpr std::string_view kAgentBridgeSetting = "agentBridgeEnabled";

Json addon_rows(const DashboardState& dash) {
  const bool added = !dash.settings || dash.settings->get_flag(kAgentBridgeSetting) != false;
  return Json::array({Json{{"id", kAgentsAddonId},
                           {"name", "Agent Sessions"},
                           {"summary", "Your open coding agents by Zanvel's eyes: their questions, finishes and "
                                       "follow-ups."},
                           {"added", added}}});
}

template <class Record>
Json records(const std::vector<Record>& values) {
  Json list = Json::array();
  for (const auto& value : values) list.push_back(json::to_json(value));
  return list;
}

Json text_map(const std::map<std::string, std::string>& values) {
  Json object = Json::object();
  for (const auto& [key, value] : values) object[key] = value;
  return object;
}

std::optional<plugins::Listing> listing_of(const plugins::PluginManager& manager, const std::string& id) {
  for (auto& listing : manager.store_listings()) {
    if (listing.id == id) return listing;
  }
  return std::nullopt;
}

CommandResult view_or_error(const DashboardState& dash, const std::expected<void, plugins::PluginError>& done) {
  if (!done) return std::unexpected(done.error().to_string());
  return store_view(dash);
}

}  // namespace

Json store_view(const DashboardState& dash) {
  Json view;
  view["addons"] = addon_rows(dash);
  if (!dash.plugins) {
    view["installed"] = Json::array();
    view["store"] = Json::array();
    view["problems"] = Json::object();
    view["storeProblem"] = nullptr;
    view["appVersions"] = Json::object();
    view["targetPlatform"] = plugins::platform_key(plugins::running_platform());
    return view;
  }
  const plugins::PluginManager& manager = *dash.plugins;
  const std::vector<plugins::Listing> listings = manager.store_listings();
  std::map<std::string, std::string> versions;
  for (const auto& listing : listings) {
    if (!listing.app) continue;
    if (auto version = plugins::app_stage::installed_app_version(listing, manager.platform(), manager.environment())) {
      versions[listing.id] = *version;
    }
  }
  view["installed"] = records(manager.installed_plugins());
  view["store"] = records(listings);
  view["problems"] = text_map(manager.problems());
  const auto problem = manager.store_problem();
  view["storeProblem"] = problem ? Json(*problem) : Json(nullptr);
  view["appVersions"] = text_map(versions);
  view["targetPlatform"] = plugins::platform_key(manager.platform());
  return view;
}

CommandResult toggle_addon(const DashboardState& dash, const std::string& id, bool added) {
  if (id == kAgentsAddonId && dash.settings) {
    auto saved = dash.settings->set(kAgentBridgeSetting, nlohmann::json(added));
    if (!saved) return std::unexpected(saved.error().message());
  }
  return store_view(dash);
}

CommandResult set_extension_enabled(const DashboardState& dash, const std::string& id, bool enabled) {
  if (!dash.plugins) return std::unexpected(std::string(kNoPluginManagerText));
  return view_or_error(dash, dash.plugins->set_enabled(id, enabled));
}

CommandResult uninstall_extension(const DashboardState& dash, const std::string& id) {
  if (!dash.plugins) return std::unexpected(std::string(kNoPluginManagerText));
  return view_or_error(dash, dash.plugins->uninstall(id));
}

boost::asio::awaitable<CommandResult> refresh_store(std::shared_ptr<DashboardState> dash) {
  // A failed refresh is the view's storeProblem.
  if (dash->plugins) (void)co_await dash->plugins->refresh_store();
  co_return store_view(*dash);
}

boost::asio::awaitable<CommandResult> install_listing(std::shared_ptr<DashboardState> dash,
                                                      std::shared_ptr<cloud_coding::Config> coding, std::string id) {
  if (!dash->plugins) co_return std::unexpected(std::string(kNoPluginManagerText));
  const auto installed = co_await dash->plugins->install(id);
  if (!installed) co_return std::unexpected(installed.error().to_string());
  if (id == plugins::kAgentsAppId && coding) {
    const bool signed_in = dash->account && dash->account->state().has_credentials;
    co_await cloud_coding::run(coding, signed_in);
  }
  co_return store_view(*dash);
}

boost::asio::awaitable<CommandResult> open_listing_app(std::shared_ptr<DashboardState> dash, std::string id) {
  if (!dash->plugins) co_return std::unexpected(std::string(kNoPluginManagerText));
  plugins::PluginManager& manager = *dash->plugins;
  const auto listing = listing_of(manager, id);
  if (!listing) co_return std::unexpected(plugins::PluginError::invalid_identifier(id).to_string());
  if (!listing->app) co_return std::unexpected(std::string(kNoAppBundleText));
  // A staged update that cannot be applied leaves the installed app as it is.
  if (listing->id == plugins::kAgentsAppId) {
    if (auto applied = co_await manager.apply_staged_app(); !applied) {
      log::write_line(fmt::format("updater: apply staged Zanvel Chat failed: {}", applied.error().to_string()));
    }
  }
  const auto program = plugins::app_install::find_installed_app(*listing, manager.platform(), manager.environment());
  if (!program) {
    co_return std::unexpected(
        plugins::PluginError::app_install_failed(listing->id, listing->name + " is not installed.").to_string());
  }
  auto started = util::start_detached(program->string(), {});
  if (!started) {
    co_return std::unexpected(
        plugins::PluginError::io(*program, std::error_code(started.error(), std::generic_category())).to_string());
  }
  co_return nullptr;
}

}  // namespace zanvel::dashboard
