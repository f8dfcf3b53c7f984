#include "core/plugins/installed_list.h"

#include <fmt/format.h>

#include "core/json/record.h"
#include "core/json/writer.h"
#include "core/log/log.h"
#include "core/util/atomic_write.h"
#include "core/util/keep_aside.h"
#include "core/util/read_file.h"

namespace zanvel::plugins {

std::filesystem::path plugins_file_path(const std::filesystem::path& data_folder) {
  return data_folder / "plugins" / "plugins.json";
}

std::vector<InstalledPlugin> load_plugins_file(const std::filesystem::path& data_folder) {
  const auto path = plugins_file_path(data_folder);
  auto text = util::read_file_if_present(path);
  if (!text) {
    util::keep_bad_file("plugins", path, text.error().to_string());
    return {};
  }
  if (!*text) return {};
  auto installed = json::read_record<std::vector<InstalledPlugin>>(**text);
  if (!installed) {
    util::keep_bad_file("plugins", path, installed.error().to_string());
    return {};
  }
  return std::move(*installed);
}

std::expected<void, PluginError> save_installed(const std::filesystem::path& data_folder,
                                                const std::vector<InstalledPlugin>& installed) {
  const auto folder = data_folder / "plugins";
  std::error_code created;
  std::filesystem::create_directories(folder, created);
  if (created) return std::unexpected(PluginError::io(folder, created));
  auto list = nlohmann::ordered_json::array();
  for (const InstalledPlugin& entry : installed) list.push_back(json::to_json(entry));
  const auto path = plugins_file_path(data_folder);
  if (auto written = util::atomic_write::write_file_atomic(path, json::write_pretty(list)); !written) {
    return std::unexpected(PluginError::io(path, written.error().code));
  }
  return {};
}

void remove_library(const std::filesystem::path& path) {
  std::error_code removed;
  std::filesystem::remove(path, removed);
  if (removed) log::write_line(fmt::format("plugins: could not remove {}: {}", path.string(), removed.message()));
}

}  // namespace zanvel::plugins
