#include "app/chat_commands/island_chat.h"

namespace zanvel::chat_commands {

nlohmann::ordered_json island_line_json(const chat::ChatLine& line) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["id"] = line.id;
  out["fromUser"] = line.from_user;
  out["text"] = line.text;
  return out;
}

}  // namespace zanvel::chat_commands
