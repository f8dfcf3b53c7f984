#include "core/plugins/library_path.h"

#include <string>

namespace zanvel::plugins {

std::expected<void, PluginError> is_safe_name(std::string_view text) {
  const bool refused = text.empty() || text == "." || text.find("..") != std::string_view::npos ||
                       text.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos;
  if (refused) return std::unexpected(PluginError::invalid_identifier(std::string(text)));
  return {};
}

std::expected<std::filesystem::path, PluginError> library_path(const std::filesystem::path& data_folder,
                                                              std::string_view id, std::string_view version) {
  if (auto checked = is_safe_name(id); !checked) return std::unexpected(checked.error());
  if (auto checked = is_safe_name(version); !checked) return std::unexpected(checked.error());
  return data_folder / "plugins" / (std::string(id) + "-" + std::string(version) + ".so");
}

}  // namespace zanvel::plugins
