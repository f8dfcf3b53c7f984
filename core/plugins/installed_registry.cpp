#include "core/plugins/installed_registry.h"

#include <fmt/format.h>

#include "core/json/record.h"
#include "core/log/log.h"
#include "core/util/atomic_write.h"
#include "core/util/keep_aside.h"
#include "core/util/read_file.h"

namespace zanvel::plugins {

std::filesystem::path plugins_folder(const std::filesystem::path& data_folder) { return data_folder / "plugins"; }
std::filesystem::path plugins_file(const std::filesystem::path& data_folder) {
  return plugins_folder(data_folder) / "plugins.json";
}

namespace manager {

std::vector<InstalledPlugin> load_plugins_file(const std::filesystem::path& data_folder) {
  const std::filesystem::path file = plugins_file(data_folder);
  auto bytes = util::read_file_if_present(file);
  if (!bytes) {
    util::keep_bad_file("plugins", file, "it could not be read");
    return {};
  }
  if (!*bytes) return {};
  auto installed = json::read_record<std::vector<InstalledPlugin>>(**bytes);
  if (!installed) {
    util::keep_bad_file("plugins", file, installed.error().to_string());
    return {};
  }
  return std::move(*installed);
}

std::expected<void, PluginError> save_installed(const std::filesystem::path& data_folder,
                                                const std::vector<InstalledPlugin>& installed) {
  const std::filesystem::path folder = plugins_folder(data_folder);
  std::error_code code;
  std::filesystem::create_directories(folder, code);
  if (code) return std::unexpected(PluginError::io(folder, code));
  std::string text = installed.empty() ? std::string("[]") : write_pretty_record(installed);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return write_file_atomic(folder, plugins_file(data_folder), text);
}

std::expected<void, PluginError> write_file_atomic(const std::filesystem::path& folder,
                                                   const std::filesystem::path& target, std::string_view bytes) {
  std::error_code code;
  std::filesystem::create_directories(folder, code);
  if (code) return std::unexpected(PluginError::io(folder, code));
  auto written = util::atomic_write::write_file_atomic(target, bytes);
  if (!written) return std::unexpected(PluginError::io(target, written.error().code));
  return {};
}

void remove_library(const std::filesystem::path& path) {
  std::error_code code;
  if (!std::filesystem::remove(path, code) && code && code != std::errc::no_such_file_or_directory) {
    log::write_line(fmt::format("plugins: could not remove {}: {}", path.string(), code.message()));
  }
}

}  // namespace manager

}  // namespace zanvel::plugins
