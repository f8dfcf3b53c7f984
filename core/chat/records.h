// The chat's stored records: a chat document with its messages (and their sources, citations,
// files and versions), the chat list's summary and the store index entry. Read leniently about
// what is missing or unknown and strictly about what is present; written compactly with keys in
// declaration order. Plain values (copies are deep); the functions are safe from any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json/reader.h"

namespace zanvel::chat {

// Who wrote a message: "user" or "zanvel".
enum class ChatRole { User, Zanvel };

// The mode of the turn that produced a message: "fast" or "thinking".
enum class ChatMode { Fast, Thinking };

// How a turn ended when it did not end normally: "stopped" (the user stopped the reply),
// "interrupted" (the reply was cut off: the window closed or the program ended mid-reply) or
// "failed" (the turn failed; such a message is shown marked and left out of later requests).
enum class MessageStatus { Stopped, Interrupted, Failed };

// One web source of an answer.
struct ChatSource {
  std::string url = {};
  std::string title = {};
  std::string site = {};
  std::optional<std::string> image = {};
  std::optional<std::string> snippet = {};

  friend bool operator==(const ChatSource&, const ChatSource&) = default;
};

// A passage of an answer tied to positions in the same message's sources.
struct ChatCitation {
  std::string text = {};
  std::vector<std::uint64_t> sources = {};

  friend bool operator==(const ChatCitation&, const ChatCitation&) = default;
};

// A file attached to a message; `data` is base64 and may be empty.
struct ChatFile {
  std::string id = {};
  std::string name = {};
  std::string mime = {};
  std::uint64_t size = 0;
  std::string data = {};

  friend bool operator==(const ChatFile&, const ChatFile&) = default;
};

// One message of a chat. JSON keys: "id", "role", "text", "actions", "images", "at", "thought",
// "thoughtSeconds", "queries", "sources", "citations", "files", "feedback", "mode", "versions",
// "version", "status" (absent for a turn that ended normally).
struct ChatMessage {
  std::string id = {};
  ChatRole role = ChatRole::User;
  std::string text = {};
  std::vector<std::string> actions = {};  // labels of the tool calls made for this message, in order
  std::vector<std::string> images = {};   // base64 JPEG images
  double at = 0;                     // seconds since the Unix epoch
  std::string thought = {};
  std::optional<double> thought_seconds = {};
  std::vector<std::string> queries = {};
  std::vector<ChatSource> sources = {};
  std::vector<ChatCitation> citations = {};
  std::vector<ChatFile> files = {};
  std::int32_t feedback = 0;
  std::optional<ChatMode> mode = {};
  std::vector<ChatMessage> versions = {};  // other versions, each a whole message
  std::uint64_t version = 0;
  std::optional<MessageStatus> status = {};

  friend bool operator==(const ChatMessage&, const ChatMessage&) = default;
};

// One conversation: one document in the chat store.
struct Chat {
  std::string id = {};
  std::string title = {};
  double updated = 0;
  bool pinned = false;
  bool archived = false;
  std::vector<ChatMessage> messages = {};

  friend bool operator==(const Chat&, const Chat&) = default;
};

// What the chat list shows of a chat: the first five keys of the chat.
struct ChatSummary {
  std::string id = {};
  std::string title = {};
  double updated = 0;
  bool pinned = false;
  bool archived = false;

  friend bool operator==(const ChatSummary&, const ChatSummary&) = default;
};

// One entry of the store index. "base" belongs to the chat page and is always written (null
// when absent); the core only ever sets "dirty" to true.
struct ChatStoreEntry {
  ChatSummary summary = {};
  std::optional<double> base = {};
  bool dirty = false;

  friend bool operator==(const ChatStoreEntry&, const ChatStoreEntry&) = default;
};

// The store index: chat id to entry, in ascending byte order of the ids.
using ChatIndex = std::map<std::string, ChatStoreEntry>;

// One line of the island's chat: {"id", "text", "fromUser"}, every key required.
struct ChatLine {
  std::string id = {};
  std::string text = {};
  bool from_user = false;

  friend bool operator==(const ChatLine&, const ChatLine&) = default;
};

// Readers take the whole text (object or array form); the error names what failed and where.
std::expected<Chat, json::ReadError> read_chat(std::string_view text);
std::expected<ChatMessage, json::ReadError> read_message(std::string_view text);
std::expected<ChatSummary, json::ReadError> read_summary(std::string_view text);
std::expected<ChatStoreEntry, json::ReadError> read_store_entry(std::string_view text);
// The index file: an object of entries; a chat id given twice keeps its later entry.
std::expected<ChatIndex, json::ReadError> read_index(std::string_view text);
// Reads an already parsed value by the same rules (errors carry no position).
std::expected<Chat, json::ReadError> read_chat_value(const nlohmann::ordered_json& value);
std::expected<ChatStoreEntry, json::ReadError> read_store_entry_value(const nlohmann::ordered_json& value);
// A JSON array of lines, each an object or the array [id, text, fromUser].
std::expected<std::vector<ChatLine>, json::ReadError> read_lines_value(const nlohmann::ordered_json& value);

// Compact JSON text; never fails.
std::string write_chat(const Chat& chat);
std::string write_message(const ChatMessage& message);
std::string write_summary(const ChatSummary& summary);
std::string write_store_entry(const ChatStoreEntry& entry);
std::string write_line(const ChatLine& line);
std::string write_index(const ChatIndex& index);

// The same records as JSON values with keys in declaration order.
nlohmann::ordered_json chat_to_json(const Chat& chat);
nlohmann::ordered_json message_to_json(const ChatMessage& message);
nlohmann::ordered_json summary_to_json(const ChatSummary& summary);
nlohmann::ordered_json store_entry_to_json(const ChatStoreEntry& entry);
nlohmann::ordered_json line_to_json(const ChatLine& line);

std::string_view role_word(ChatRole role);
std::string_view mode_word(ChatMode mode);
std::string_view status_word(MessageStatus status);

// The first five values of a chat.
ChatSummary summary_of(const Chat& chat);

// A random version-4 UUID: 36 lower-case hyphenated characters.
std::string new_uuid();

// Seconds since the Unix epoch with the fraction kept; 0 before the epoch.
double now_seconds();

// A message as the core creates it: a new id, the role and text, "at" now, every other key at
// its default.
ChatMessage new_message(ChatRole role, std::string text);

}  // namespace zanvel::chat
