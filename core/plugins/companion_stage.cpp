#include <fcntl.h>

#include <algorithm>

#include "core/log/log.h"
#include "core/plugins/app_pending.h"
#include "core/plugins/app_stage.h"
#include "core/plugins/library_path.h"
#include "core/plugins/plugin_manager.h"
#include "core/util/atomic_write.h"
#include "core/util/read_file.h"
#include "core/util/unique_fd.h"

namespace zanvel::plugins {
namespace {

void drop_stage(const std::filesystem::path& stage) {
  std::error_code ignored;
  std::filesystem::remove_all(stage, ignored);
}

}  // namespace

boost::asio::awaitable<std::expected<bool, PluginError>> PluginManager::apply_staged_app() {
  if (app_stage::companion_app_running(options_.proc_root)) co_return false;
  const auto stage = app_stage::pending_listing_path(options_.data_folder);
  const auto version = app_stage::read_pending_stage(options_.data_folder);
  if (!version) co_return false;
  const Listing listing = app_stage::read_staged_listing(stage).value_or(app_stage::companion_app_listing(*version));
  // listing.json is not signed: the stage is only ever made of the store's signed companion-app
  // listing, so any other id is refused before it names a folder.
  if (listing.id != kAgentsAppId) {
    drop_stage(stage);
    co_return std::unexpected(PluginError::invalid_identifier(listing.id));
  }
  if (auto installed = app_stage::installed_app_version(listing, options_.platform, options_.environment);
      installed && !app_stage::staged_version_is_newer(*installed, *version)) {
    drop_stage(stage);
    co_return false;
  }
  if (platform_family(options_.platform) != PlatformFamily::Linux) {
    co_return std::unexpected(PluginError::unsupported_platform(listing.id, std::string(platform_key(options_.platform))));
  }
  const auto package_path = stage / app_stage::kStagedPackage;
  const util::UniqueFd package(::open(package_path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  auto signature = util::read_file_if_present(stage / app_stage::kStagedSignature);
  if (!package.valid() || !signature || !*signature) {
    drop_stage(stage);
    co_return false;
  }
  if (auto verified = app_install::verify_package(options_.release_key, package.get(), package_path, **signature);
      !verified) {
    drop_stage(stage);
    co_return std::unexpected(verified.error());
  }
  if (auto installed = app_install::install_from_package(install_context(), listing, package.get()); !installed) {
    co_return std::unexpected(installed.error());
  }
  drop_stage(stage);
  log::write_line("subagents: installed staged Zanvel Chat " + *version);
  co_return true;
}

boost::asio::awaitable<std::expected<bool, PluginError>> PluginManager::stage_companion_app() {
  (void)co_await refresh_store();
  const auto listings = store_listings();
  const auto it = std::find_if(listings.begin(), listings.end(), [](const Listing& l) { return l.id == kAgentsAppId; });
  if (it == listings.end()) co_return false;
  const Listing& listing = *it;
  const auto installed = app_stage::installed_app_version(listing, options_.platform, options_.environment);
  if (!installed || !app_stage::staged_version_is_newer(*installed, listing.version)) co_return false;
  if (app_stage::read_pending_stage(options_.data_folder) == listing.version) co_return false;
  if (auto checked = is_safe_name(listing.id); !checked) co_return std::unexpected(checked.error());
  if (auto checked = is_safe_name(listing.version); !checked) co_return std::unexpected(checked.error());
  // The download waits beside the stage, which keeps its older package until this one verifies.
  const auto stage = app_stage::pending_listing_path(options_.data_folder);
  std::error_code error;
  std::filesystem::create_directories(stage.parent_path(), error);
  if (error) co_return std::unexpected(PluginError::io(stage.parent_path(), error));
  util::atomic_write::remove_stale_temps(stage.parent_path());
  auto package = co_await app_install::fetch_app_package(install_context(), listing, stage.parent_path());
  if (!package) co_return std::unexpected(package.error());
  drop_stage(stage);
  if (auto written = app_stage::write_pending_stage(stage, listing, std::move(*package)); !written) {
    drop_stage(stage);
    co_return std::unexpected(written.error());
  }
  co_return true;
}

}  // namespace zanvel::plugins
