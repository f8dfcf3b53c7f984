#include "core/chat/index_rebuild.h"

#include <system_error>

#include "core/chat/store.h"
#include "core/json/reader.h"
#include "core/util/utf8.h"

namespace zanvel::chat::store {

std::optional<ChatSummary> summary_from_chat_file(std::string_view file_name, std::string_view text) {
  const auto document = json::parse(text, json::ParseOptions{json::DuplicateKeys::KeepLast});
  if (!document || !document->root().is_object()) return std::nullopt;
  const json::Value& chat = document->root();
  const auto flag = [&](const char* key) {
    const json::Value* value = chat.find(key);
    return value != nullptr && value->is_boolean() && value->as_boolean();
  };
  ChatSummary summary;
  summary.id = std::string(file_name.substr(0, file_name.rfind('.')));
  if (const json::Value* title = chat.find("title"); title != nullptr && title->is_string()) {
    summary.title = std::string(title->as_string());
  }
  if (const json::Value* updated = chat.find("updated"); updated != nullptr && updated->is_number()) {
    summary.updated = updated->as_double();
  }
  summary.pinned = flag("pinned");
  summary.archived = flag("archived");
  return summary;
}

ChatIndex rebuild_index(const std::filesystem::path& folder) {
  ChatIndex index;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name == kIndexName || !util::is_valid_utf8(name) || !is_valid_name(name)) continue;
    auto text = read_file_in(folder, name);
    if (!text) continue;
    auto summary = summary_from_chat_file(name, *text);
    if (!summary) continue;
    std::string id = summary->id;
    index.insert_or_assign(std::move(id), ChatStoreEntry{std::move(*summary), std::nullopt, true});
  }
  return index;
}

}  // namespace zanvel::chat::store
