#include <algorithm>

#include <fmt/format.h>

#include "core/log/log.h"
#include "core/plugins/app_pending.h"
#include "core/plugins/app_stage.h"
#include "core/plugins/library_path.h"
#include "core/plugins/plugin_manager.h"
#include "core/util/atomic_write.h"

namespace zanvel::plugins {

boost::asio::awaitable<std::expected<bool, PluginError>> PluginManager::apply_staged_app() {
  if (app_stage::companion_app_running(options_.proc_root)) co_return false;
  const auto stage = app_stage::pending_listing_path(options_.data_folder);
  const auto version = app_stage::read_pending_stage(options_.data_folder);
  if (!version) co_return false;
  if (platform_family(options_.platform) != PlatformFamily::Linux) {
    co_return std::unexpected(
        PluginError::unsupported_platform(std::string(kAgentsAppId), std::string(platform_key(options_.platform))));
  }
  auto applied = install_stage(stage, *version);
  app_stage::remove_pending_stage(stage);
  if (applied && *applied) log::write_line("subagents: installed staged Zanvel Chat " + *version);
  co_return applied;
}

std::expected<bool, PluginError> PluginManager::install_stage(const std::filesystem::path& stage,
                                                              const std::string& staged_version) const {
  auto listing = app_stage::read_signed_listing(stage, options_.release_key);
  if (!listing) return std::unexpected(listing.error());
  // VERSION is not signed: a stage that names another version than its signed listing is refused.
  if (listing->version != staged_version) {
    return std::unexpected(PluginError::signature_invalid(
        fmt::format("the staged Zanvel Chat is not version {} of its signed listing", listing->version)));
  }
  if (auto installed = app_stage::installed_app_version(*listing, options_.platform, options_.environment);
      installed && !app_stage::staged_version_is_newer(*installed, listing->version)) {
    return false;
  }
  auto package = app_stage::read_staged_package(stage, *listing, options_.platform, options_.release_key);
  if (!package) return std::unexpected(package.error());
  if (!*package) return false;
  if (auto installed = app_install::install_from_package(install_context(), *listing, **package); !installed) {
    return std::unexpected(installed.error());
  }
  return true;
}

boost::asio::awaitable<std::expected<bool, PluginError>> PluginManager::stage_companion_app() {
  (void)co_await refresh_store();
  const auto [listing, index] = with_state([](const State& state) {
    const auto it = std::find_if(state.listings.begin(), state.listings.end(),
                                 [](const Listing& l) { return l.id == kAgentsAppId; });
    return std::pair(it == state.listings.end() ? std::nullopt : std::optional<Listing>(*it), state.index_source);
  });
  if (!listing || !index) co_return false;
  const auto installed = app_stage::installed_app_version(*listing, options_.platform, options_.environment);
  if (!installed || !app_stage::staged_version_is_newer(*installed, listing->version)) co_return false;
  if (app_stage::read_pending_stage(options_.data_folder) == listing->version) co_return false;
  if (auto checked = is_safe_name(listing->id); !checked) co_return std::unexpected(checked.error());
  if (auto checked = is_safe_name(listing->version); !checked) co_return std::unexpected(checked.error());
  // The download waits beside the stage, which keeps its older package until this one verifies.
  const auto stage = app_stage::pending_listing_path(options_.data_folder);
  std::error_code error;
  std::filesystem::create_directories(stage.parent_path(), error);
  if (error) co_return std::unexpected(PluginError::io(stage.parent_path(), error));
  util::atomic_write::remove_stale_temps(stage.parent_path());
  auto package = co_await app_install::fetch_app_package(install_context(), *listing, stage.parent_path());
  if (!package) co_return std::unexpected(package.error());
  app_stage::remove_pending_stage(stage);
  if (auto written = app_stage::write_pending_stage(stage, *listing, *index, *package); !written) {
    app_stage::remove_pending_stage(stage);
    co_return std::unexpected(written.error());
  }
  co_return true;
}

}  // namespace zanvel::plugins
