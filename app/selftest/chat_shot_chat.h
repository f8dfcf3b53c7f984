// What the "chat-shot" self-test shows: the island's drop-chat lines of the first listed chat of
// a chat store folder, and the part of a display capture that holds the drop chat. Pure apart
// from reading the folder; safe from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "core/chat/records.h"

namespace zanvel::selftest::chat_shot {

// One line per message with text beyond white space, in message order; from the user unless the assistant wrote it.
std::vector<chat::ChatLine> drop_chat_lines(const chat::Chat& chat);

// The lines of the first chat the store of `chats_folder` lists; none when the list is empty, the
// chat's file is missing or not a chat, or no message has text.
std::optional<std::vector<chat::ChatLine>> saved_chat_lines(const std::filesystem::path& chats_folder);

struct CropRect {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// At most 800 x 620, centred horizontally, at the top.
CropRect drop_chat_rect(std::uint32_t width, std::uint32_t height);

}  // namespace zanvel::selftest::chat_shot
