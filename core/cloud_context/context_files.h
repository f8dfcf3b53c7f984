// The memory files folder ("files" in the memory root) and its travel through the context
// service by content: "file:" + the SHA-256 of the bytes names a file everywhere. Runs inside the
// sync, which holds the store; the folder itself is not locked.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/cloud_context/cloud_context.h"

namespace zanvel::cloud_context {

// Whether `reference` is "file:" and 64 lower-case hexadecimal digits.
bool is_file_reference(std::string_view reference);

// Whether `ids` holds `id`.
bool has_id(const std::vector<std::string>& ids, std::string_view id);

// "jpg", "png", "pdf", "gif", "caf", "heic", "m4a", "mp4" by the first bytes, else "bin".
std::string file_extension_for(std::string_view bytes);

// The file named by the reference's digits alone or followed by "." and anything.
std::optional<std::filesystem::path> find_local_file(const std::filesystem::path& memory_root, std::string_view reference);

// Writes "<digits>.<extension>" into the files folder (leading dots of `extension` dropped; the
// digits alone when nothing is left) and returns its reference.
std::expected<std::string, CloudContextError> store_downloaded_file(const std::filesystem::path& memory_root,
                                                                    std::string_view bytes, std::string_view extension);

namespace ops {

// PUTs every file of the folder whose reference the state does not list yet.
asio::awaitable<std::expected<void, CloudContextError>> upload_files(CloudContext& store);

// Fetches a note's attached file unless it is present; every failure is swallowed.
asio::awaitable<void> fetch_inbox_file(CloudContext& store, std::string reference);

}  // namespace ops

}  // namespace zanvel::cloud_context
