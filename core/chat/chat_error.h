// The chat module's error: an empty message, a storage failure or a provider failure, each with
// its fixed text. A plain value; safe to copy between threads.
#pragma once

#include <string>

namespace zanvel::chat {

struct ChatError {
  enum class Kind { EmptyMessage, Storage, Provider };
  Kind kind = Kind::Storage;
  std::string detail;

  static ChatError storage(std::string detail) { return {Kind::Storage, std::move(detail)}; }
  static ChatError provider(std::string detail) { return {Kind::Provider, std::move(detail)}; }

  // "chat message is empty", "chat storage error: ..." or "provider error: ...".
  std::string message() const {
    switch (kind) {
      case Kind::EmptyMessage: return "chat message is empty";
      case Kind::Storage: return "chat storage error: " + detail;
      case Kind::Provider: return "provider error: " + detail;
    }
    return detail;
  }

  friend bool operator==(const ChatError&, const ChatError&) = default;
};

}  // namespace zanvel::chat
