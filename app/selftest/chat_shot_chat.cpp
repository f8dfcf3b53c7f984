#include "app/selftest/chat_shot_chat.h"

#include <algorithm>

#include "core/chat/store.h"
#include "core/util/text.h"

namespace zanvel::selftest::chat_shot {

std::vector<chat::ChatLine> drop_chat_lines(const chat::Chat& chat) {
  std::vector<chat::ChatLine> lines;
  for (const chat::ChatMessage& message : chat.messages) {
    if (util::trim_whitespace(message.text).empty()) continue;
    lines.push_back({message.id, message.text, message.role != chat::ChatRole::Zanvel});
  }
  return lines;
}

std::optional<std::vector<chat::ChatLine>> saved_chat_lines(const std::filesystem::path& chats_folder) {
  // Read only: the store's own loading would tidy or rebuild the folder.
  auto index_text = chat::store::read_file_in(chats_folder, chat::store::kIndexName);
  if (!index_text) return std::nullopt;
  auto index = chat::read_index(*index_text);
  if (!index) return std::nullopt;
  const auto listed = chat::store::list_chats(*index);
  if (listed.empty()) return std::nullopt;
  auto text = chat::store::read_file_in(chats_folder, listed.front().id + ".json");
  if (!text) return std::nullopt;
  auto chat = chat::read_chat(*text);
  if (!chat) return std::nullopt;
  auto lines = drop_chat_lines(*chat);
  if (lines.empty()) return std::nullopt;
  return lines;
}

CropRect drop_chat_rect(std::uint32_t width, std::uint32_t height) {
  const std::uint32_t w = std::min<std::uint32_t>(width, 800);
  const std::uint32_t h = std::min<std::uint32_t>(height, 620);
  return {(width - w) / 2, 0, w, h};
}

}  // namespace zanvel::selftest::chat_shot
