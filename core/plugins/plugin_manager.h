// The extension store and loader of the app: one per app, built once at start-up. It holds the
// installed extensions (plugins.json), the loaded libraries, the listings of the last verified
// store index, the reason the last refresh failed and the last failure of each listing. One mutex
// guards that state and is held only to copy or replace values, never across a download, a file
// operation or a call into an extension. Safe to call from any thread; the awaitables run on the
// executor the manager was built with.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "core/agent/agent_ports.h"
#include "core/http/client.h"
#include "core/plugins/app_install.h"
#include "core/plugins/extension_set.h"
#include "core/plugins/manager_clock.h"
#include "core/plugins/plugin_error.h"
#include "core/plugins/store_index.h"
#include "core/plugins/store_records.h"

namespace zanvel::settings {
class SettingsStore;
}

namespace zanvel::plugins {

// The setting that points the store elsewhere.
inline constexpr std::string_view kIndexUrlKey = "pluginIndexURL";
inline constexpr std::string_view kDefaultIndexUrl =
    "https://raw.githubusercontent.com/zanvel/extensions/main/index.json";

class PluginManager final : public agent::ExtensionHost {
 public:
  struct Options {
    std::filesystem::path data_folder;
    std::shared_ptr<settings::SettingsStore> settings;
    std::shared_ptr<HostServices> host_services;
    InstallEnvironment environment;
    // The raw Ed25519 key that checks the store index and companion-app packages; none refuses
    // every index and package.
    std::optional<std::string> release_key;
    StorePlatform platform = running_platform();
    // Where the running check looks for the companion app's processes.
    std::filesystem::path proc_root = "/proc";
    // Paces the extensions' background ticks; absent: the monotonic clock.
    std::shared_ptr<ManagerClock> clock;
    // Runs the extension requests; absent: a pool of the manager's own.
    boost::asio::thread_pool* request_pool = nullptr;
  };

  PluginManager(Options options, boost::asio::any_io_executor executor);
  ~PluginManager() override;
  PluginManager(const PluginManager&) = delete;
  PluginManager& operator=(const PluginManager&) = delete;

  // Downloads the index and its signature, verifies and parses them and keeps the listings; a
  // failure keeps the old listings and sets the store problem.
  boost::asio::awaitable<std::expected<void, PluginError>> refresh_store();

  // Reads plugins.json into the installed list, dropping the companion app's own entries (and
  // their library files), and clears what interrupted companion-app installs left. Loading the
  // enabled ones is the loaded set's sync.
  void load_installed();

  // Installs the verified listing of `id` from the last refresh; a failure becomes its problem.
  boost::asio::awaitable<std::expected<void, PluginError>> install(std::string id);

  // Puts a staged companion app in place while it is not running: its listing and version are
  // taken from the kept signed index, the kept package is read once, verified again and
  // unpacked fresh. Once tried, the stage is dropped whatever the outcome, so that one that is
  // not newer, does not verify or fails to install is not tried again. True when a stage was
  // applied.
  boost::asio::awaitable<std::expected<bool, PluginError>> apply_staged_app();

  // Downloads and stages the store's newer companion app when one is installed; false when
  // nothing needed staging.
  boost::asio::awaitable<std::expected<bool, PluginError>> stage_companion_app();

  std::vector<Listing> store_listings() const;
  std::map<std::string, std::string> problems() const;
  // "Could not load the store: ..." after a failed refresh, kNoStoreInThisBuild after a refresh
  // without a key; none after a successful one.
  std::optional<std::string> store_problem() const;
  std::vector<InstalledPlugin> installed_plugins() const;

  // Sets an installed extension's flag, saves plugins.json and syncs the loaded extensions; an id
  // that is not installed changes nothing. The flag stays set in memory when the save fails.
  std::expected<void, PluginError> set_enabled(const std::string& id, bool enabled);

  const std::filesystem::path& data_folder() const { return options_.data_folder; }
  const InstallEnvironment& environment() const { return options_.environment; }
  const std::optional<std::string>& release_key() const { return options_.release_key; }
  StorePlatform platform() const { return options_.platform; }
  const http::Client& http() const { return *http_; }
  const std::shared_ptr<HostServices>& host_services() const { return options_.host_services; }
  std::chrono::steady_clock::time_point started() const { return started_; }

  // The manager's state, for the operations of this module that change it; the lock is held
  // only to copy or replace values.
  struct State {
    std::vector<InstalledPlugin> installed;
    std::vector<Listing> listings;
    // The signed index the listings were read from.
    std::optional<store::SignedDocument> index_source;
    std::optional<std::string> store_problem;
    std::map<std::string, std::string> problems;
  };
  template <class Change>
  auto with_state(Change&& change) {
    std::lock_guard lock(mutex_);
    return change(state_);
  }
  template <class Read>
  auto with_state(Read&& read) const {
    std::lock_guard lock(mutex_);
    return read(state_);
  }

  // The index address: the setting when it is a non-empty text, else the default.
  std::string index_url() const;

  // The loaded extensions. The calls below block the calling thread while extensions run, so
  // they must not be made from a thread of the request pool.
  // Loads the enabled installed entries and unloads the rest; one at a time with installs.
  void sync_loaded();
  // Removes every entry of `id` from plugins.json, unloads it and deletes its library file.
  std::expected<void, PluginError> uninstall(const std::string& id);
  // The reply of the loaded extension that declares `tool`; none when none does.
  std::optional<nlohmann::json> call_extension(const std::string& tool, const nlohmann::json& arguments,
                                               EventReceiver receiver = nullptr);
  // The same for a coroutine: the caller awaits while the request runs on the request pool.
  boost::asio::awaitable<std::optional<nlohmann::json>> call_extension_async(std::string tool,
                                                                             nlohmann::json arguments);
  // Kind 0: the chat's tools (without the voice-only ones); kind 1: the voice agent's.
  std::vector<nlohmann::json> declared_tools(int kind) const;
  // The tools that narrate; the voice agent runs them without blocking the conversation.
  std::set<std::string> non_blocking_tool_names() const;
  std::vector<LoadedHandle> loaded_extensions() const { return extensions_->snapshot(); }
  // One tick pass: the notes of the extensions that were due.
  std::vector<std::string> tick();
  void stop_all(const std::string& reason);
  // Unloads every extension; the manager stays usable and the next sync loads them again.
  void shutdown();
  ExtensionSet& extensions() { return *extensions_; }

  // agent::ExtensionHost
  std::set<std::string> narrated_tools() override { return non_blocking_tool_names(); }
  std::vector<std::string> non_blocking_tools() override;
  std::vector<nlohmann::json> declarations(int kind) override { return declared_tools(kind); }
  std::string prompt_entries() override;
  std::optional<nlohmann::json> call_tool(const std::string& name, const nlohmann::json& args,
                                          agent::ProgressSink progress) override;
  void notify_stop(const std::string& reason) override { stop_all(reason); }

 private:
  struct VerifiedIndex {
    StoreIndex index;
    store::SignedDocument source;
  };
  boost::asio::awaitable<std::expected<VerifiedIndex, PluginError>> fetch_verified_index(const std::string& url);
  // The checks and the install of the stage in `stage` whose VERSION reads `staged_version`.
  std::expected<bool, PluginError> install_stage(const std::filesystem::path& stage,
                                                 const std::string& staged_version) const;
  boost::asio::awaitable<std::expected<void, PluginError>> install_listing(Listing listing);
  boost::asio::awaitable<std::expected<void, PluginError>> install_companion(Listing listing);
  app_install::AppInstallContext install_context() const;
  // Writes a verified library, replaces the id's installed entry (enabled, at the end), deletes
  // an older version's file and saves plugins.json.
  std::expected<void, PluginError> record_install(const Listing& listing, std::string_view bytes);
  void set_problem(const std::string& id, const PluginError& error);
  // The unheld work folders beside the companion app, the stale downloads beside its stage and
  // what an interrupted stage write or drop left.
  void clear_interrupted_app_installs() const;

  Options options_;
  std::shared_ptr<http::Client> http_;
  std::chrono::steady_clock::time_point started_;
  mutable std::mutex mutex_;
  State state_;
  std::unique_ptr<ExtensionSet> extensions_;
};

// A build without a release key has no store to check: nothing is fetched from it.
inline constexpr std::string_view kNoStoreInThisBuild =
    "This build has no extension store configured: it carries no key to check the store with.";

namespace manager {

// Whether this build carries the key that checks the store index.
bool store_in_this_build();

// The app's manager: `data_folder` for its files, $HOME for the companion app, and the built-in
// release key, which nothing stored can replace.
std::shared_ptr<PluginManager> new_for_app(const std::filesystem::path& data_folder,
                                           std::shared_ptr<settings::SettingsStore> settings,
                                           std::shared_ptr<HostServices> host_services,
                                           boost::asio::any_io_executor executor);

}  // namespace manager
}  // namespace zanvel::plugins
