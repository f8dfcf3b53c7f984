// The identifier check for listing ids and versions, and where an installed extension's library
// lies: <data folder>/plugins/<id>-<version>.so. Pure functions; safe from any thread.
#pragma once

#include <expected>
#include <filesystem>
#include <string_view>

#include "core/plugins/plugin_error.h"

namespace zanvel::plugins {

// Refuses a text that is empty, is ".", contains "..", "/", "\" or NUL, with InvalidIdentifier.
std::expected<void, PluginError> is_safe_name(std::string_view text);

// The id and then the version must pass is_safe_name; the first that fails is named.
std::expected<std::filesystem::path, PluginError> library_path(const std::filesystem::path& data_folder,
                                                              std::string_view id, std::string_view version);

}  // namespace zanvel::plugins
