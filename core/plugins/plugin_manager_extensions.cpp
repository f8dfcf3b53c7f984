// The manager's loaded extensions: sync, uninstall, calls, declarations and the agent's port.
#include <algorithm>

#include "core/plugins/installed_list.h"
#include "core/plugins/library_path.h"
#include "core/plugins/lifecycle.h"
#include "core/plugins/plugin_manager.h"
#include "core/plugins/routing.h"

namespace zanvel::plugins {

void PluginManager::sync_loaded() {
  std::lock_guard serial(extensions_->serial());
  manager::sync_loaded(*extensions_, installed_plugins());
}

std::expected<void, PluginError> PluginManager::set_enabled(const std::string& id, bool enabled) {
  std::lock_guard serial(extensions_->serial());
  auto installed = with_state([&](State& state) -> std::optional<std::vector<InstalledPlugin>> {
    bool found = false;
    for (InstalledPlugin& entry : state.installed) {
      if (entry.listing.id != id) continue;
      entry.enabled = enabled;
      found = true;
    }
    if (!found) return std::nullopt;
    return state.installed;
  });
  if (!installed) return {};
  auto saved = save_installed(options_.data_folder, *installed);
  manager::sync_loaded(*extensions_, *installed);
  return saved;
}

std::expected<void, PluginError> PluginManager::uninstall(const std::string& id) {
  std::lock_guard serial(extensions_->serial());
  auto removed = with_state([&](State& state) -> std::optional<std::pair<Listing, std::vector<InstalledPlugin>>> {
    const auto first = std::find_if(state.installed.begin(), state.installed.end(),
                                    [&](const InstalledPlugin& entry) { return entry.listing.id == id; });
    if (first == state.installed.end()) return std::nullopt;
    Listing listing = first->listing;
    std::erase_if(state.installed, [&](const InstalledPlugin& entry) { return entry.listing.id == id; });
    return std::pair{std::move(listing), state.installed};
  });
  if (!removed) return {};
  if (auto saved = save_installed(options_.data_folder, removed->second); !saved) return saved;
  manager::sync_loaded(*extensions_, removed->second);
  if (auto path = library_path(options_.data_folder, removed->first.id, removed->first.version)) remove_library(*path);
  return {};
}

std::optional<nlohmann::json> PluginManager::call_extension(const std::string& tool, const nlohmann::json& arguments,
                                                            EventReceiver receiver) {
  return runtime::call_tool(*extensions_, tool, arguments, std::move(receiver));
}

boost::asio::awaitable<std::optional<nlohmann::json>> PluginManager::call_extension_async(std::string tool,
                                                                                          nlohmann::json arguments) {
  auto reply = co_await runtime::call_tool_async(*extensions_, std::move(tool), std::move(arguments));
  co_return reply;
}

std::vector<nlohmann::json> PluginManager::declared_tools(int kind) const {
  return registry::declared_tools(*extensions_, kind == 0 ? registry::VoiceOnly::Leave : registry::VoiceOnly::Include);
}

std::set<std::string> PluginManager::non_blocking_tool_names() const {
  return runtime::narrating_tool_names(*extensions_);
}

std::vector<std::string> PluginManager::tick() { return manager::tick_due(*extensions_); }

void PluginManager::stop_all(const std::string& reason) { manager::stop_all(*extensions_, reason); }

void PluginManager::shutdown() { manager::teardown(*extensions_); }

std::vector<std::string> PluginManager::non_blocking_tools() {
  const std::set<std::string> names = non_blocking_tool_names();
  return {names.begin(), names.end()};
}

std::string PluginManager::prompt_entries() { return registry::prompt_entries(*extensions_); }

std::optional<nlohmann::json> PluginManager::call_tool(const std::string& name, const nlohmann::json& args,
                                                       agent::ProgressSink progress) {
  EventReceiver receiver;
  if (progress) receiver = std::make_shared<const std::function<void(std::string)>>(std::move(progress));
  return call_extension(name, args, std::move(receiver));
}

}  // namespace zanvel::plugins
