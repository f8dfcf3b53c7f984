// The context of a chat turn: the chat persona (the turn's system instruction) and the context
// parts (the local time and the memory notes recalled for the user's latest message). Blocking
// calls; safe from any thread. The recalled notes of each chat are kept by `RecallSets`, whose
// own lock (not the session's) orders the recalls of one chat.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/chat/memory_port.h"

namespace zanvel::settings {
class SettingsStore;
}

namespace zanvel::chat {

// The project picked in the island composer.
struct ChatProject {
  std::string name = {};
  std::string path = {};

  friend bool operator==(const ChatProject&, const ChatProject&) = default;
};

inline constexpr std::size_t kRecalledNotesPerTurn = 3;
inline constexpr std::size_t kPersonaSessions = 6;
inline constexpr std::size_t kPersonaProcedures = 8;

// The system instruction of a text-chat turn; `settings` may be null (language "en").
std::string chat_persona(MemoryStore& memory, const settings::SettingsStore* settings,
                         const std::optional<ChatProject>& project,
                         std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// "[Now: Saturday, December 19, 2026 at 14:05]" in local time.
std::string now_part_text(std::chrono::system_clock::time_point now);

// Per chat, the memory notes already recalled into it.
class RecallSets {
 public:
  // One {"text": ...} part: the time line, then the recalled-memory block when the trimmed text
  // is not blank and something new matches. A chat seen the first time gets an empty set.
  std::vector<nlohmann::json> context_parts(MemoryStore& memory, std::string_view chat_id,
                                            std::string_view latest_user_text,
                                            std::chrono::system_clock::time_point now = std::chrono::system_clock::now());
  // Drops a chat's set (its conversation was closed).
  void forget(std::string_view chat_id);
  bool contains(std::string_view chat_id) const;

 private:
  struct Recalled {
    std::mutex mutex;
    std::set<std::string> notes;
  };
  std::shared_ptr<Recalled> set_for(std::string_view chat_id);

  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Recalled>, std::less<>> sets_;
};

}  // namespace zanvel::chat
