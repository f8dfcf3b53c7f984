#include "core/chat/records.h"

#include <array>
#include <chrono>
#include <random>

#include "core/chat/record_codec.h"
#include "core/json/cursor.h"
#include "core/json/record.h"
#include "core/json/writer.h"

namespace zanvel::chat {

constexpr auto describe_json(json::Tag<ChatRole>) { return json::choices<ChatRole>("user", "zanvel"); }
constexpr auto describe_json(json::Tag<ChatMode>) { return json::choices<ChatMode>("fast", "thinking"); }
constexpr auto describe_json(json::Tag<MessageStatus>) {
  return json::choices<MessageStatus>("stopped", "interrupted", "failed");
}

using codec::field;
using codec::layout;
using codec::Presence;

constexpr auto layout_of(json::Tag<ChatSource>) {
  return layout("ChatSource", field("url", &ChatSource::url, Presence::Required),
                field("title", &ChatSource::title, Presence::Required), field("site", &ChatSource::site),
                field("image", &ChatSource::image, Presence::Optional),
                field("snippet", &ChatSource::snippet, Presence::Optional));
}

constexpr auto layout_of(json::Tag<ChatCitation>) {
  return layout("ChatCitation", field("text", &ChatCitation::text, Presence::Required),
                field("sources", &ChatCitation::sources));
}

constexpr auto layout_of(json::Tag<ChatFile>) {
  return layout("ChatFile", field("id", &ChatFile::id, Presence::Required),
                field("name", &ChatFile::name, Presence::Required),
                field("mime", &ChatFile::mime, Presence::Required), field("size", &ChatFile::size),
                field("data", &ChatFile::data));
}

constexpr auto layout_of(json::Tag<ChatMessage>) {
  return layout("ChatMessage", field("id", &ChatMessage::id, Presence::Required),
                field("role", &ChatMessage::role, Presence::Required), field("text", &ChatMessage::text),
                field("actions", &ChatMessage::actions), field("images", &ChatMessage::images),
                field("at", &ChatMessage::at), field("thought", &ChatMessage::thought),
                field("thoughtSeconds", &ChatMessage::thought_seconds, Presence::Optional),
                field("queries", &ChatMessage::queries), field("sources", &ChatMessage::sources),
                field("citations", &ChatMessage::citations), field("files", &ChatMessage::files),
                field("feedback", &ChatMessage::feedback),
                field("mode", &ChatMessage::mode, Presence::Optional), field("versions", &ChatMessage::versions),
                field("version", &ChatMessage::version),
                field("status", &ChatMessage::status, Presence::Optional));
}

constexpr auto layout_of(json::Tag<Chat>) {
  return layout("Chat", field("id", &Chat::id, Presence::Required), field("title", &Chat::title),
                field("updated", &Chat::updated), field("pinned", &Chat::pinned),
                field("archived", &Chat::archived), field("messages", &Chat::messages));
}

constexpr auto layout_of(json::Tag<ChatSummary>) {
  return layout("ChatSummary", field("id", &ChatSummary::id, Presence::Required),
                field("title", &ChatSummary::title), field("updated", &ChatSummary::updated),
                field("pinned", &ChatSummary::pinned), field("archived", &ChatSummary::archived));
}

constexpr auto layout_of(json::Tag<ChatStoreEntry>) {
  return layout("ChatStoreEntry", field("summary", &ChatStoreEntry::summary, Presence::Required),
                field("base", &ChatStoreEntry::base, Presence::OptionalNull),
                field("dirty", &ChatStoreEntry::dirty));
}

constexpr auto layout_of(json::Tag<ChatLine>) {
  return layout("ChatLine", field("id", &ChatLine::id, Presence::Required),
                field("text", &ChatLine::text, Presence::Required),
                field("fromUser", &ChatLine::from_user, Presence::Required));
}

}  // namespace zanvel::chat

namespace zanvel::json {

// The chat records plug into the shared codecs so that lists and nesting compose.
template <class Record>
struct ChatRecordCodec {
  static std::string expected() { return chat::codec::wanted<Record>(); }
  static bool read(TextCursor& cursor, Record& out) { return chat::codec::read_record(cursor, out); }
  static void write(std::string& out, const Record& value) { chat::codec::write_record(out, value); }
};

template <>
struct Codec<chat::ChatSource> : ChatRecordCodec<chat::ChatSource> {};
template <>
struct Codec<chat::ChatCitation> : ChatRecordCodec<chat::ChatCitation> {};
template <>
struct Codec<chat::ChatFile> : ChatRecordCodec<chat::ChatFile> {};
template <>
struct Codec<chat::ChatMessage> : ChatRecordCodec<chat::ChatMessage> {};
template <>
struct Codec<chat::Chat> : ChatRecordCodec<chat::Chat> {};
template <>
struct Codec<chat::ChatSummary> : ChatRecordCodec<chat::ChatSummary> {};
template <>
struct Codec<chat::ChatStoreEntry> : ChatRecordCodec<chat::ChatStoreEntry> {};
template <>
struct Codec<chat::ChatLine> : ChatRecordCodec<chat::ChatLine> {};

}  // namespace zanvel::json

namespace zanvel::chat {
namespace {

template <class Record>
std::expected<Record, json::ReadError> read_text(std::string_view text) {
  json::TextCursor cursor(text, json::kRecordDepthLimit);
  Record value{};
  if (!codec::read_record(cursor, value)) return std::unexpected(cursor.take_error());
  cursor.skip_whitespace();
  if (!cursor.at_end()) {
    cursor.fail_at_current("trailing characters");
    return std::unexpected(cursor.take_error());
  }
  return value;
}

// A parsed value goes back through the text reader so that both follow one set of rules.
template <class Record>
std::expected<Record, json::ReadError> read_value(const nlohmann::ordered_json& value) {
  auto result = read_text<Record>(json::write_compact(value));
  if (!result) return std::unexpected(json::ReadError{std::move(result.error().message), std::nullopt});
  return result;
}

template <class Record>
std::string write_text(const Record& value) {
  std::string out;
  codec::write_record(out, value);
  return out;
}

template <class Record>
nlohmann::ordered_json to_value(const Record& value) {
  auto parsed = json::parse_ordered(write_text(value));
  return parsed ? std::move(*parsed) : nlohmann::ordered_json();
}

}  // namespace

std::expected<Chat, json::ReadError> read_chat(std::string_view text) { return read_text<Chat>(text); }
std::expected<ChatMessage, json::ReadError> read_message(std::string_view text) {
  return read_text<ChatMessage>(text);
}
std::expected<ChatSummary, json::ReadError> read_summary(std::string_view text) {
  return read_text<ChatSummary>(text);
}
std::expected<ChatStoreEntry, json::ReadError> read_store_entry(std::string_view text) {
  return read_text<ChatStoreEntry>(text);
}
std::expected<ChatIndex, json::ReadError> read_index(std::string_view text) {
  json::TextCursor cursor(text, json::kRecordDepthLimit);
  ChatIndex index;
  if (!json::Codec<ChatIndex>::read(cursor, index)) return std::unexpected(cursor.take_error());
  cursor.skip_whitespace();
  if (!cursor.at_end()) {
    cursor.fail_at_current("trailing characters");
    return std::unexpected(cursor.take_error());
  }
  return index;
}
std::expected<std::vector<ChatLine>, json::ReadError> read_lines_value(const nlohmann::ordered_json& value) {
  const std::string text = json::write_compact(value);
  json::TextCursor cursor(text, json::kRecordDepthLimit);
  std::vector<ChatLine> lines;
  lines.reserve(18724);
  if (!json::Codec<std::vector<ChatLine>>::read(cursor, lines)) {
    return std::unexpected(json::ReadError{cursor.take_error().message, std::nullopt});
  }
  return lines;
}
std::expected<Chat, json::ReadError> read_chat_value(const nlohmann::ordered_json& value) {
  return read_value<Chat>(value);
}
std::expected<ChatStoreEntry, json::ReadError> read_store_entry_value(const nlohmann::ordered_json& value) {
  return read_value<ChatStoreEntry>(value);
}

std::string write_chat(const Chat& chat) { return write_text(chat); }
std::string write_message(const ChatMessage& message) { return write_text(message); }
std::string write_summary(const ChatSummary& summary) { return write_text(summary); }
std::string write_store_entry(const ChatStoreEntry& entry) { return write_text(entry); }
std::string write_line(const ChatLine& line) { return write_text(line); }
std::string write_index(const ChatIndex& index) {
  std::string out;
  json::Codec<ChatIndex>::write(out, index);
  return out;
}

nlohmann::ordered_json chat_to_json(const Chat& chat) { return to_value(chat); }
nlohmann::ordered_json message_to_json(const ChatMessage& message) { return to_value(message); }
nlohmann::ordered_json summary_to_json(const ChatSummary& summary) { return to_value(summary); }
nlohmann::ordered_json store_entry_to_json(const ChatStoreEntry& entry) { return to_value(entry); }
nlohmann::ordered_json line_to_json(const ChatLine& line) { return to_value(line); }

std::string_view role_word(ChatRole role) { return role == ChatRole::User ? "user" : "zanvel"; }
std::string_view mode_word(ChatMode mode) { return mode == ChatMode::Fast ? "fast" : "thinking"; }

std::string_view status_word(MessageStatus status) {
  switch (status) {
    case MessageStatus::Stopped:
      return "stopped";
    case MessageStatus::Interrupted:
      return "interrupted";
    case MessageStatus::Failed:
      break;
  }
  return "failed";
}

ChatSummary summary_of(const Chat& chat) {
  return ChatSummary{chat.id, chat.title, chat.updated, chat.pinned, chat.archived};
}

std::string new_uuid() {
  std::random_device source;
  std::array<unsigned char, 16> bytes{};
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    const unsigned int word = source();
    for (std::size_t k = 0; k < 4; ++k) bytes[i + k] = static_cast<unsigned char>(word >> (8 * k));
  }
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
  std::string out;
  out.reserve(36);
  static constexpr char kHex[] = "0123456789abcdef";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(kHex[bytes[i] >> 4]);
    out.push_back(kHex[bytes[i] & 0x0f]);
  }
  return out;
}

double now_seconds() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  if (since.count() < 0) return 0;
  return std::chrono::duration<double>(since).count();
}

ChatMessage new_message(ChatRole role, std::string text) {
  ChatMessage message;
  message.id = new_uuid();
  message.role = role;
  message.text = std::move(text);
  message.at = now_seconds();
  return message;
}

}  // namespace zanvel::chat
