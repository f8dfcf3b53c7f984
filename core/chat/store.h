// The chat store: the folder "chats" in the home folder with one JSON file per chat and the
// index "index.json", whose parsed copy the store keeps in memory. The chat window writes and
// deletes whole files by name, each chat file with its own index entry, so that the page and the
// core never drop each other's chats from the index; the chat session saves its own chats here.
// The store has its own lock: every method is safe from any thread, and the writes and deletes of
// one name apply in the order of their sequence numbers. File work is serialised by one lock; the
// index has its own short lock, so listing never waits for a disk write. The folder is owner-only.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/chat/records.h"

namespace zanvel::chat {

namespace store {

inline constexpr std::string_view kIndexName = "index.json";

// Not empty, ends in ".json" (any letter case) after a real stem, no "/", "\", "..", NUL or ":".
bool is_valid_name(std::string_view name);

// folder/name read whole as UTF-8 text.
std::expected<std::string, std::string> read_file_in(const std::filesystem::path& folder, std::string_view name);

// Replaces the target through the atomic write (missing folders created, the folder flushed after
// the move); errors are the system's texts and no temporary file stays behind.
std::expected<void, std::string> replace_file(const std::filesystem::path& target, std::string_view bytes);

// Summaries of the index's chats that are not archived: pinned first, newer next, then by id.
std::vector<ChatSummary> list_chats(const ChatIndex& index);

}  // namespace store

// What a write or delete from the chat page did: applied, or refused because a change of the same
// name with a number at least as high was already applied.
enum class WriteOutcome { Applied, Stale };

// The reply of `chat_store_load`.
struct ChatStoreListing {
  std::map<std::string, std::string> files = {};  // file name to text, sorted by name
  std::string active_chat_id = {};
  // Where the loading page starts its sequence: above every number this store has seen.
  std::int64_t seq = 0;
};

// The sequence starts handed to loading pages step by this much: a page's changes between two
// loads stay below the next start, and the numbers stay exact in a page's doubles for 2^33 loads.
inline constexpr std::int64_t kSeqEpochStep = std::int64_t{1} << 20;

class ChatStore {
 public:
  // Builds the store on `folder`, removes the stale temporary files of interrupted writes and
  // loads the index; the folder is created by the first write.
  explicit ChatStore(std::filesystem::path folder);

  const std::filesystem::path& folder() const { return folder_; }

  // Reloads the index: a missing file empties it; one that does not read is kept aside as
  // "index.json.bad-<timestamp>" and the index is rebuilt from the chat files and written anew.
  void read_index();

  // Replaces one file. With `seq`, a write whose number is not above the highest applied or
  // deleted for that name is refused as stale. With `entry`, the file is the chat "<id>.json" of
  // the entry's summary and the entry replaces that chat's index entry alone. Writing exactly
  // "index.json" reloads the index.
  std::expected<WriteOutcome, std::string> write_file(std::string_view name, std::string_view content,
                                                      std::optional<std::int64_t> seq = std::nullopt,
                                                      std::optional<ChatStoreEntry> entry = std::nullopt);

  // Removes one file (a missing file is no error) and the index entry of the chat it holds;
  // deleting "index.json" empties the index. With `seq`, the delete is refused as stale like a
  // write, and once applied it refuses every later change of that name with a lower number.
  std::expected<WriteOutcome, std::string> delete_file(std::string_view name,
                                                       std::optional<std::int64_t> seq = std::nullopt);

  // Writes the in-memory index to "index.json".
  std::expected<void, std::string> write_index();

  // Saves a chat the core ran: its document, then its index entry (dirty, "base" kept).
  std::expected<void, std::string> save_chat(const Chat& chat);

  // Summaries of the chats that are not archived: pinned first, newer next, then by id.
  std::vector<ChatSummary> list_chats() const;

  // Reloads the index and reads every valid file of the folder, or only the valid ones among
  // `names` when given, and with `with_active_chat` the active chat's file beside them. The active
  // chat is the open chat when it has messages, else the first listed chat, else the open chat.
  // Each load hands out a new sequence start.
  ChatStoreListing load(std::string_view open_chat_id, bool open_chat_has_messages,
                        const std::optional<std::vector<std::string>>& names = std::nullopt,
                        bool with_active_chat = false);

  ChatIndex index() const;

 private:
  // Each of these runs with io_mutex_ held.
  void reload_index();
  std::expected<ChatIndex, std::string> read_index_file() const;
  void rebuild_damaged_index(const std::string& reason);
  std::expected<void, std::string> write_index_file(const ChatIndex& index);
  std::expected<void, std::string> ensure_folder();
  bool is_stale(std::string_view name, std::optional<std::int64_t> seq) const;
  void note_applied(std::string_view name, std::optional<std::int64_t> seq);
  std::expected<void, std::string> change_entry(const std::string& id, const std::optional<ChatStoreEntry>& entry);
  std::map<std::string, std::string> read_files(const std::optional<std::vector<std::string>>& names) const;

  const std::filesystem::path folder_;
  std::mutex io_mutex_;
  mutable std::mutex index_mutex_;
  ChatIndex index_;                                                // under index_mutex_
  std::map<std::string, std::int64_t, std::less<>> applied_seq_;  // under io_mutex_; deletes included
  std::int64_t highest_seq_ = 0;                                   // under io_mutex_
};

}  // namespace zanvel::chat
