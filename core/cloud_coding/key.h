// The coding key: 64 hexadecimal characters in <profile>/.zanvel/cloud-coding.key, made once
// from the system's random source and kept owner-only. Blocking file calls; safe from any thread.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/cloud_coding/error.h"

namespace zanvel::cloud_coding::key {

// <profile>/.zanvel/cloud-coding.key.
std::filesystem::path key_path(const std::filesystem::path& profile);

// Exactly 64 characters of 0-9, a-f or A-F.
bool is_key_text(std::string_view text);

// The stored key (trimmed, letter case kept) when the file holds one, is a regular file of the
// current user and grants nobody else any access; otherwise a new key written owner-only.
std::expected<std::string, CloudCodingError> load_or_create(const std::filesystem::path& profile);

}  // namespace zanvel::cloud_coding::key
