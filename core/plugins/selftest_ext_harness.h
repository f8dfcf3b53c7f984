// What the repository-extension self-tests share: finding the extensions repository and the
// built libraries, a listing pointing at one of them, installing it through a private signed
// store into a fresh manager, a tool call off the runtime's workers, a loopback listener, the
// one-file archive the hand-off mock sends, and the two loopback mocks. For self-tests only.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/plugins/plugin_manager.h"
#include "core/util/unique_fd.h"

namespace zanvel::settings {
class SettingsStore;
}

namespace zanvel::plugins::selftest {

inline constexpr const char* kNoRepository = "FAIL pass -extensionsRepo <path> or set ZANVEL_EXTENSIONS_REPO";

// The setting "extensionsRepo", $ZANVEL_EXTENSIONS_REPO, a "--repo <path>" pair of the
// arguments, then ../zanvel-extensions, ../../zanvel-extensions and ../zanvel-ext; the first
// folder that holds "extensions".
std::optional<std::filesystem::path> find_extensions_repo(const settings::SettingsStore& settings,
                                                          const std::vector<std::string>& args);

// The manifest of `name` with "url", "sha256" and "downloads" pointing at its built library.
std::expected<nlohmann::json, std::string> load_repo_listing(const std::filesystem::path& repo,
                                                             const settings::SettingsStore& settings,
                                                             const std::string& name);

// A new manager on `home` that installed the listing from a one-listing signed index; an error
// also when loading the extension left a problem.
boost::asio::awaitable<std::expected<std::shared_ptr<PluginManager>, std::string>> install_from_local_store(
    std::filesystem::path home, nlohmann::json listing, std::shared_ptr<HostServices> host);

// The tool's reply from the manager's request pool; none when no extension declares it.
boost::asio::awaitable<std::optional<nlohmann::json>> call_tool_blocking(std::shared_ptr<PluginManager> manager,
                                                                        std::string tool, nlohmann::json arguments);

// A listening TCP socket on 127.0.0.1 with a port the system chose, and that port.
struct Listener {
  util::UniqueFd fd;
  int port = 0;
};
std::optional<Listener> bind_loopback_listener();

// One tar archive holding `name` with `content` (mode 644, time 0) in a gzip member made of one
// stored block.
std::string gzip_stored_block(const std::string& bytes);
std::string one_file_archive(const std::string& name, const std::string& content);

// Answers up to three connections like a local model server ("/v1/models" gets the model list,
// anything else a chat completion), then closes. Each wait for a peer lasts at most 10 s.
void serve_models(Listener listener);
// Answers one connection with the hand-off result carrying `changed_tar_gz`, then closes.
void serve_handoff(Listener listener, std::string changed_tar_gz);

}  // namespace zanvel::plugins::selftest
