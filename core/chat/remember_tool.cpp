#include "core/chat/remember_tool.h"

#include <string>

#include "core/util/text.h"

namespace zanvel::chat::tools {
namespace {

std::string text_of(const nlohmann::json& args, const char* key) {
  if (!args.is_object()) return {};
  const auto it = args.find(key);
  if (it == args.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

std::string trimmed_text_of(const nlohmann::json& args, const char* key) {
  return std::string(util::trim_whitespace(text_of(args, key)));
}

}  // namespace

nlohmann::json remember(const nlohmann::json& args, MemoryStore& store) {
  if (!trimmed_text_of(args, "url").empty()) return {{"error", kWebLinksUnavailable}};
  std::string kind = trimmed_text_of(args, "kind");
  const std::string title = trimmed_text_of(args, "title");
  if (kind.empty()) {
    const bool saved_item = !trimmed_text_of(args, "source").empty() || !trimmed_text_of(args, "collection").empty();
    kind = saved_item ? "saved" : "fact";
  }
  std::optional<std::string> maybe_title;
  if (!title.empty()) maybe_title = title;
  const bool stored = store.remember(kind, text_of(args, "text"), std::move(maybe_title), MemoryShelf::Inbox);
  return {{"ok", true}, {"stored", stored}};
}

}  // namespace zanvel::chat::tools
