// Rebuilding the chat index from the chat files of the folder, for an "index.json" that did not
// read. Stateless; the caller holds the store's file lock.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "core/chat/records.h"

namespace zanvel::chat::store {

// The summary of one chat file read leniently, as the chat page reads it: the id is the file
// name's stem; "title" a string else "", "updated" a number else 0, "pinned" and "archived" true
// only when exactly true. None when the text is not a JSON object.
std::optional<ChatSummary> summary_from_chat_file(std::string_view file_name, std::string_view text);

// One entry per chat file of `folder` ("index.json" and names failing the name rule left out):
// its summary, no "base", "dirty" true (what the cloud sync knew of it went with the old index).
ChatIndex rebuild_index(const std::filesystem::path& folder);

}  // namespace zanvel::chat::store
