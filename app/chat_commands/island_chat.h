// The island's chat fields as the chat sees them: the overlay that owns the island's view state
// implements this port and registers it as a managed state of the shell; while none is
// registered, the chat skips its island updates. Implementations are safe from any thread.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/chat/records.h"

namespace zanvel::chat_commands {

class IslandChatView {
 public:
  virtual ~IslandChatView() = default;
  // Sets "chat", "chatReplying", "chatStreaming" and "chatAction" under the view state's lock,
  // then sends the whole view state as "app-state" to the island after releasing it.
  virtual void show_chat(std::vector<chat::ChatLine> lines, bool replying, bool streaming, std::string action) = 0;
};

// A line as the island's view state writes it: {"id", "fromUser", "text"}.
nlohmann::ordered_json island_line_json(const chat::ChatLine& line);

}  // namespace zanvel::chat_commands
