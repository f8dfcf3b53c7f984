// vek's model list (models.json): the "zanvel-cloud" provider entry, its merge into and removal
// from a file, and the one JSON document writer of cloud coding. Blocking file calls; safe from
// any thread (two writers of one file: the last rename wins).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/cloud_coding/error.h"

namespace zanvel::cloud_coding {

// Objects keep their members in byte order, as every file written here lists them.
using Json = nlohmann::json;

inline constexpr std::string_view kProviderId = "zanvel-cloud";

// base/.vek/agent/models.json.
std::filesystem::path vek_models_path(const std::filesystem::path& base);

// base/.zanvel/agents/casual/<file> when that names an existing regular file (no link).
std::optional<std::filesystem::path> agent_config_exists(const std::filesystem::path& base, std::string_view file);

}  // namespace zanvel::cloud_coding

namespace zanvel::cloud_coding::models_json {

// The provider entry pointing at http://127.0.0.1:<port>/v1beta; it carries no key.
Json provider_entry(std::uint16_t port);

// Sets providers["zanvel-cloud"] to `entry`, or removes it for none, and rewrites the file (a
// missing file starts empty). Gives whether the member was there before. A file that does not
// read as a JSON object with an object "providers" is left as it is.
std::expected<bool, CloudCodingError> merge(const std::filesystem::path& path, const std::optional<Json>& entry);

// Two-space pretty JSON and a final line feed, through a temporary file in the target's folder
// (created when missing) renamed over the target.
std::expected<void, CloudCodingError> write_document(const std::filesystem::path& path, const Json& document);

}  // namespace zanvel::cloud_coding::models_json
