#include "core/plugins/plugin_manager.h"

#include <algorithm>

#include <fmt/format.h>

#include "core/log/log.h"
#include "core/plugins/download.h"
#include "core/plugins/app_install.h"
#include "core/plugins/app_pending.h"
#include "core/plugins/app_stage.h"
#include "core/plugins/installed_list.h"
#include "core/plugins/library_path.h"
#include "core/plugins/store_index.h"
#include "core/settings/settings_store.h"
#include "core/util/atomic_write.h"
#include "zanvel/deployment.h"

namespace zanvel::plugins {
namespace {

}  // namespace

PluginManager::PluginManager(Options options, boost::asio::any_io_executor executor)
    : options_(std::move(options)),
      http_(std::make_shared<http::Client>(std::move(executor))),
      started_(std::chrono::steady_clock::now()),
      extensions_(std::make_unique<ExtensionSet>(ExtensionSetOptions{.data_folder = options_.data_folder,
                                                                     .services = options_.host_services,
                                                                     .clock = options_.clock,
                                                                     .pool = options_.request_pool})) {}

PluginManager::~PluginManager() = default;

std::string PluginManager::index_url() const {
  if (options_.settings) {
    if (auto url = options_.settings->get_string(kIndexUrlKey); url && !url->empty()) return *url;
  }
  return std::string(kDefaultIndexUrl);
}

boost::asio::awaitable<std::expected<void, PluginError>> PluginManager::refresh_store() {
  if (!options_.release_key) {
    with_state([](State& state) { state.store_problem = std::string(kNoStoreInThisBuild); });
    co_return std::unexpected(PluginError::signature_invalid("no key to check the store index with"));
  }
  const std::string url = index_url();
  auto verified = co_await fetch_verified_index(url);
  if (!verified) {
    const std::string problem = "Could not load the store: " + verified.error().to_string();
    with_state([&](State& state) { state.store_problem = problem; });
    co_return std::unexpected(verified.error());
  }
  with_state([&](State& state) {
    state.listings = std::move(verified->index.extensions);
    state.index_source = std::move(verified->source);
    state.store_problem.reset();
  });
  co_return std::expected<void, PluginError>{};
}

boost::asio::awaitable<std::expected<PluginManager::VerifiedIndex, PluginError>> PluginManager::fetch_verified_index(
    const std::string& url) {
  auto document = co_await download::fetch(*http_, url, download::kIndexLimit);
  if (!document) co_return std::unexpected(document.error());
  auto signature = co_await download::fetch(*http_, url + ".sig", download::kSignatureLimit);
  if (!signature) co_return std::unexpected(signature.error());
  auto index = store::verify_index(options_.data_folder, *document, *signature, options_.release_key,
                                   std::chrono::system_clock::now());
  if (!index) co_return std::unexpected(index.error());
  co_return VerifiedIndex{std::move(*index), {std::move(*document), std::move(*signature)}};
}

boost::asio::awaitable<std::expected<void, PluginError>> PluginManager::install(std::string id) {
  auto listing = with_state([&](const State& state) -> std::optional<Listing> {
    const auto it = std::find_if(state.listings.begin(), state.listings.end(),
                                 [&](const Listing& listing) { return listing.id == id; });
    if (it == state.listings.end()) return std::nullopt;
    return *it;
  });
  if (!listing) {
    const PluginError error = PluginError::invalid_identifier(id);
    set_problem(id, error);
    co_return std::unexpected(error);
  }
  auto installed = co_await install_listing(std::move(*listing));
  if (!installed) {
    set_problem(id, installed.error());
  } else {
    with_state([&](State& state) { state.problems.erase(id); });
  }
  co_return installed;
}

boost::asio::awaitable<std::expected<void, PluginError>> PluginManager::install_listing(Listing listing) {
  if (listing.app) co_return co_await install_companion(std::move(listing));
  auto chosen = store::download_for_platform(listing, options_.platform);
  if (!chosen) co_return std::unexpected(chosen.error());
  auto bytes = co_await download::fetch(*http_, chosen->url, download::kLibraryLimit);
  if (!bytes) co_return std::unexpected(bytes.error());
  if (auto checked = download::verify_sha256(*bytes, chosen->sha256); !checked) co_return std::unexpected(checked.error());
  co_return record_install(listing, *bytes);
}

std::expected<void, PluginError> PluginManager::record_install(const Listing& listing, std::string_view bytes) {
  std::lock_guard serial(extensions_->serial());
  auto target = library_path(options_.data_folder, listing.id, listing.version);
  if (!target) return std::unexpected(target.error());
  const auto previous = with_state([&](const State& state) -> std::optional<Listing> {
    for (const InstalledPlugin& entry : state.installed) {
      if (entry.listing.id == listing.id && entry.listing.version != listing.version) return entry.listing;
    }
    return std::nullopt;
  });
  const auto folder = options_.data_folder / "plugins";
  std::error_code created;
  std::filesystem::create_directories(folder, created);
  if (created) return std::unexpected(PluginError::io(folder, created));
  if (auto written = util::atomic_write::write_file_atomic(*target, bytes); !written) {
    return std::unexpected(PluginError::io(*target, written.error().code));
  }
  if (previous) {
    if (auto old_path = library_path(options_.data_folder, previous->id, previous->version)) remove_library(*old_path);
  }
  auto snapshot = with_state([&](State& state) {
    std::erase_if(state.installed, [&](const InstalledPlugin& entry) { return entry.listing.id == listing.id; });
    state.installed.push_back(InstalledPlugin{listing, true});
    return state.installed;
  });
  if (auto saved = save_installed(options_.data_folder, snapshot); !saved) return saved;
  sync_loaded();
  return {};
}

app_install::AppInstallContext PluginManager::install_context() const {
  return {http_.get(), options_.environment, options_.release_key, options_.platform};
}

boost::asio::awaitable<std::expected<void, PluginError>> PluginManager::install_companion(Listing listing) {
  const auto context = install_context();
  if (auto app = co_await app_install::install_app(context, listing); !app) co_return std::unexpected(app.error());
  with_state([&](State& state) { state.problems.erase(listing.id); });
  if (listing.id == kAgentsAppId) co_return std::expected<void, PluginError>{};
  // A library the platform has no download of means there is nothing more to install.
  auto library = store::plugin_download_for_platform(listing, options_.platform);
  if (!library || !*library) co_return std::expected<void, PluginError>{};
  auto bytes = co_await download::fetch(*http_, (*library)->url, download::kLibraryLimit);
  if (!bytes) co_return std::unexpected(bytes.error());
  if (auto checked = download::verify_sha256(*bytes, (*library)->sha256); !checked) {
    co_return std::unexpected(checked.error());
  }
  co_return record_install(listing, *bytes);
}

void PluginManager::load_installed() {
  auto installed = load_plugins_file(options_.data_folder);
  const auto dropped = std::erase_if(installed, [&](const InstalledPlugin& entry) {
    if (entry.listing.id != kAgentsAppId || !entry.listing.app) return false;
    if (auto path = library_path(options_.data_folder, entry.listing.id, entry.listing.version)) remove_library(*path);
    return true;
  });
  if (dropped > 0) {
    if (auto saved = save_installed(options_.data_folder, installed); !saved) {
      log::write_line("plugins: could not rewrite plugins.json: " + saved.error().to_string());
    }
  }
  with_state([&](State& state) { state.installed = std::move(installed); });
  clear_interrupted_app_installs();
}

void PluginManager::clear_interrupted_app_installs() const {
  const auto location =
      app_install::install_location(app_stage::companion_app_listing("0"), options_.platform, options_.environment);
  if (location && platform_family(options_.platform) == PlatformFamily::Linux) {
    app_stage::remove_install_leftovers(location->parent_path());
  }
  const auto stage = app_stage::pending_listing_path(options_.data_folder);
  util::atomic_write::remove_stale_temps(stage.parent_path());
  // A stage without VERSION was cut short while it was written or dropped.
  if (!app_stage::read_pending_stage(options_.data_folder)) app_stage::remove_pending_stage(stage);
}

void PluginManager::set_problem(const std::string& id, const PluginError& error) {
  with_state([&](State& state) { state.problems[id] = error.to_string(); });
}

std::vector<Listing> PluginManager::store_listings() const {
  return with_state([](const State& state) { return state.listings; });
}

std::map<std::string, std::string> PluginManager::problems() const {
  auto problems = with_state([](const State& state) { return state.problems; });
  for (auto& [id, text] : extensions_->problems()) problems.insert_or_assign(id, std::move(text));
  return problems;
}

std::optional<std::string> PluginManager::store_problem() const {
  return with_state([](const State& state) { return state.store_problem; });
}

std::vector<InstalledPlugin> PluginManager::installed_plugins() const {
  return with_state([](const State& state) { return state.installed; });
}

namespace manager {

bool store_in_this_build() { return store::index_public_key(std::nullopt, deployment::kReleaseKeyPem).has_value(); }

std::shared_ptr<PluginManager> new_for_app(const std::filesystem::path& data_folder,
                                           std::shared_ptr<settings::SettingsStore> settings,
                                           std::shared_ptr<HostServices> host_services,
                                           boost::asio::any_io_executor executor) {
  PluginManager::Options options;
  options.data_folder = data_folder;
  options.settings = std::move(settings);
  options.host_services = std::move(host_services);
  if (const char* home = std::getenv("HOME"); home && *home) options.environment.home = std::filesystem::path(home);
  options.release_key = store::index_public_key(std::nullopt, deployment::kReleaseKeyPem);
  return std::make_shared<PluginManager>(std::move(options), std::move(executor));
}

}  // namespace manager
}  // namespace zanvel::plugins
