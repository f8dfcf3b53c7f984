// The registration record, home/cloud-coding-registration.json: one member per profile folder in
// which the provider is registered (an empty object each). Members written by others stay.
// Blocking file calls; safe from any thread.
#pragma once

#include <expected>
#include <filesystem>

#include "core/cloud_coding/error.h"
#include "core/cloud_coding/models_json.h"

namespace zanvel::cloud_coding::registration {

std::filesystem::path record_path(const std::filesystem::path& home);

// The member name of a profile folder (characters with no Unicode form become U+FFFD).
std::string member_name(const std::filesystem::path& profile);

// The record's object; empty when the file does not exist.
std::expected<Json, CloudCodingError> read(const std::filesystem::path& home);

// Writes the object, or deletes the file when it is empty (a missing file is fine).
std::expected<void, CloudCodingError> write(const std::filesystem::path& home, const Json& record);

}  // namespace zanvel::cloud_coding::registration
