#include "core/chat/store.h"

#include <algorithm>
#include <bit>
#include <system_error>

#include "core/chat/index_rebuild.h"
#include "core/log/log.h"
#include "core/util/atomic_write.h"
#include "core/util/keep_aside.h"
#include "core/util/read_file.h"
#include "core/util/utf8.h"

namespace zanvel::chat {
namespace fs = std::filesystem;

namespace store {
namespace {

std::string invalid_name(std::string_view name) { return "invalid chat store name: " + std::string(name); }

bool has_json_extension(std::string_view name) {
  if (name == "..") return false;
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view extension = name.substr(dot + 1);
  if (extension.size() != 4) return false;
  constexpr std::string_view kJson = "json";
  for (std::size_t i = 0; i < 4; ++i) {
    const char c = extension[i];
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower != kJson[i]) return false;
  }
  return true;
}

// The fixed temporary names that earlier versions wrote beside their targets: "<name>.tmp".
bool is_legacy_temp_name(std::string_view name) {
  constexpr std::string_view kSuffix = ".tmp";
  return name.ends_with(kSuffix) && is_valid_name(name.substr(0, name.size() - kSuffix.size()));
}

}  // namespace

bool is_valid_name(std::string_view name) {
  if (name.empty()) return false;
  if (name.find_first_of(std::string_view("/\\:\0", 4)) != std::string_view::npos) return false;
  if (name.find("..") != std::string_view::npos) return false;
  return has_json_extension(name);
}

std::expected<std::string, std::string> read_file_in(const fs::path& folder, std::string_view name) {
  if (!is_valid_name(name)) return std::unexpected(invalid_name(name));
  auto content = util::read_whole_file(folder / std::string(name));
  if (!content) return std::unexpected(content.error().code.message());
  if (!util::is_valid_utf8(*content)) return std::unexpected(std::string("stream did not contain valid UTF-8"));
  return std::move(*content);
}

std::expected<void, std::string> replace_file(const fs::path& target, std::string_view bytes) {
  auto written = util::atomic_write::write_file_atomic(target, bytes);
  if (!written) return std::unexpected(written.error().code.message());
  return {};
}

namespace {

// The IEEE total order as a signed integer key: larger key, larger number.
std::int64_t total_order_key(double value) {
  const auto bits = std::bit_cast<std::int64_t>(value);
  return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
}

}  // namespace

std::vector<ChatSummary> list_chats(const ChatIndex& index) {
  std::vector<ChatSummary> rows;
  for (const auto& [id, entry] : index) {
    if (!entry.summary.archived) rows.push_back(entry.summary);
  }
  std::stable_sort(rows.begin(), rows.end(), [](const ChatSummary& a, const ChatSummary& b) {
    if (a.pinned != b.pinned) return a.pinned;
    return total_order_key(a.updated) > total_order_key(b.updated);
  });
  return rows;
}

}  // namespace store

ChatStore::ChatStore(fs::path folder) : folder_(std::move(folder)) {
  util::atomic_write::remove_stale_temps(folder_, &store::is_legacy_temp_name);
  read_index();
}

void ChatStore::read_index() {
  std::lock_guard io(io_mutex_);
  reload_index();
}

void ChatStore::reload_index() {
  const fs::path path = folder_ / std::string(store::kIndexName);
  std::error_code missing;
  if (!fs::exists(fs::symlink_status(path, missing))) {
    std::lock_guard lock(index_mutex_);
    index_.clear();
    return;
  }
  auto parsed = read_index_file();
  if (!parsed) {
    rebuild_damaged_index(parsed.error());
    return;
  }
  std::lock_guard lock(index_mutex_);
  index_ = std::move(*parsed);
}

std::expected<ChatIndex, std::string> ChatStore::read_index_file() const {
  auto text = store::read_file_in(folder_, store::kIndexName);
  if (!text) return std::unexpected(text.error());
  auto parsed = chat::read_index(*text);
  if (!parsed) return std::unexpected(parsed.error().to_string());
  return std::move(*parsed);
}

// The damaged file moves aside (never written over) and the chat files give the index again.
void ChatStore::rebuild_damaged_index(const std::string& reason) {
  const fs::path path = folder_ / std::string(store::kIndexName);
  if (!util::keep_bad_file("chat", path, reason)) return;
  ChatIndex rebuilt = store::rebuild_index(folder_);
  {
    // A "base" that this run still knows survives the rebuild.
    std::lock_guard lock(index_mutex_);
    for (auto& [id, entry] : rebuilt) {
      if (const auto known = index_.find(id); known != index_.end()) entry.base = known->second.base;
    }
  }
  log::write_line("chat: rebuilt index.json from " + std::to_string(rebuilt.size()) + " chat files");
  if (auto written = write_index_file(rebuilt); !written) {
    log::write_line("chat: could not write the rebuilt index.json: " + written.error());
  }
  std::lock_guard lock(index_mutex_);
  index_ = std::move(rebuilt);
}

std::expected<void, std::string> ChatStore::ensure_folder() {
  std::error_code error;
  fs::create_directories(folder_, error);
  if (error) return std::unexpected(error.message());
  fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::replace, error);
  if (error) return std::unexpected(error.message());
  return {};
}

bool ChatStore::is_stale(std::string_view name, std::optional<std::int64_t> seq) const {
  const auto applied = applied_seq_.find(name);
  return seq && applied != applied_seq_.end() && *seq <= applied->second;
}

void ChatStore::note_applied(std::string_view name, std::optional<std::int64_t> seq) {
  if (!seq) return;
  applied_seq_.insert_or_assign(std::string(name), *seq);
  highest_seq_ = std::max(highest_seq_, *seq);
}

// Sets (or, without `entry`, removes) one chat's index entry and writes the index.
std::expected<void, std::string> ChatStore::change_entry(const std::string& id,
                                                         const std::optional<ChatStoreEntry>& entry) {
  ChatIndex updated;
  {
    std::lock_guard lock(index_mutex_);
    if (entry) {
      index_.insert_or_assign(id, *entry);
    } else if (index_.erase(id) == 0) {
      return {};
    }
    updated = index_;
  }
  return write_index_file(updated);
}

std::expected<WriteOutcome, std::string> ChatStore::write_file(std::string_view name, std::string_view content,
                                                               std::optional<std::int64_t> seq,
                                                               std::optional<ChatStoreEntry> entry) {
  if (!store::is_valid_name(name)) return std::unexpected("invalid chat store name: " + std::string(name));
  if (entry && (name == store::kIndexName || name != entry->summary.id + ".json")) {
    return std::unexpected("index entry of " + entry->summary.id + " given for " + std::string(name));
  }
  std::lock_guard io(io_mutex_);
  if (is_stale(name, seq)) return WriteOutcome::Stale;
  if (auto folder = ensure_folder(); !folder) return std::unexpected(folder.error());
  if (auto replaced = store::replace_file(folder_ / std::string(name), content); !replaced) {
    return std::unexpected(replaced.error());
  }
  note_applied(name, seq);
  if (name == store::kIndexName) reload_index();
  if (entry) {
    if (auto indexed = change_entry(entry->summary.id, entry); !indexed) return std::unexpected(indexed.error());
  }
  return WriteOutcome::Applied;
}

std::expected<WriteOutcome, std::string> ChatStore::delete_file(std::string_view name,
                                                                std::optional<std::int64_t> seq) {
  if (!store::is_valid_name(name)) return std::unexpected("invalid chat store name: " + std::string(name));
  std::lock_guard io(io_mutex_);
  if (is_stale(name, seq)) return WriteOutcome::Stale;
  const fs::path path = folder_ / std::string(name);
  std::error_code error;
  const auto status = fs::symlink_status(path, error);
  if (!error && fs::exists(status)) {
    fs::remove(path, error);
    if (error) return std::unexpected(error.message());
  }
  note_applied(name, seq);
  if (name == store::kIndexName) {
    std::lock_guard lock(index_mutex_);
    index_.clear();
    return WriteOutcome::Applied;
  }
  const std::string id(name.substr(0, name.size() - std::string_view(".json").size()));
  if (auto indexed = change_entry(id, std::nullopt); !indexed) return std::unexpected(indexed.error());
  return WriteOutcome::Applied;
}

std::expected<void, std::string> ChatStore::write_index() {
  std::lock_guard io(io_mutex_);
  return write_index_file(index());
}

std::expected<void, std::string> ChatStore::write_index_file(const ChatIndex& index) {
  if (auto folder = ensure_folder(); !folder) return folder;
  return store::replace_file(folder_ / std::string(store::kIndexName), chat::write_index(index));
}

std::expected<void, std::string> ChatStore::save_chat(const Chat& chat) {
  const std::string name = chat.id + ".json";
  if (!store::is_valid_name(name)) return std::unexpected("invalid chat store name: " + name);
  std::lock_guard io(io_mutex_);
  if (auto folder = ensure_folder(); !folder) return folder;
  if (auto written = store::replace_file(folder_ / name, write_chat(chat)); !written) return written;
  ChatIndex updated;
  {
    std::lock_guard lock(index_mutex_);
    ChatStoreEntry entry{summary_of(chat), std::nullopt, true};
    if (const auto old = index_.find(chat.id); old != index_.end()) entry.base = old->second.base;
    index_.insert_or_assign(chat.id, std::move(entry));
    updated = index_;
  }
  return write_index_file(updated);
}

std::vector<ChatSummary> ChatStore::list_chats() const {
  std::lock_guard lock(index_mutex_);
  return store::list_chats(index_);
}

ChatStoreListing ChatStore::load(std::string_view open_chat_id, bool open_chat_has_messages,
                                 const std::optional<std::vector<std::string>>& names, bool with_active_chat) {
  std::lock_guard io(io_mutex_);
  reload_index();
  ChatStoreListing listing;
  if (open_chat_has_messages) {
    listing.active_chat_id = std::string(open_chat_id);
  } else {
    const auto rows = list_chats();
    listing.active_chat_id = rows.empty() ? std::string(open_chat_id) : rows.front().id;
  }
  auto wanted = names;
  if (wanted && with_active_chat && !listing.active_chat_id.empty()) wanted->push_back(listing.active_chat_id + ".json");
  listing.files = read_files(wanted);
  highest_seq_ = (highest_seq_ / kSeqEpochStep + 1) * kSeqEpochStep;
  listing.seq = highest_seq_;
  return listing;
}

std::map<std::string, std::string> ChatStore::read_files(const std::optional<std::vector<std::string>>& names) const {
  std::map<std::string, std::string> files;
  const auto add = [&](const std::string& name) {
    if (!util::is_valid_utf8(name) || !store::is_valid_name(name)) return;
    auto text = store::read_file_in(folder_, name);
    if (text) files.insert_or_assign(name, std::move(*text));
  };
  if (names) {
    for (const auto& name : *names) add(name);
    return files;
  }
  std::error_code error;
  for (fs::directory_iterator it(folder_, error), end; !error && it != end; it.increment(error)) {
    add(it->path().filename().string());
  }
  return files;
}

ChatIndex ChatStore::index() const {
  std::lock_guard lock(index_mutex_);
  return index_;
}

}  // namespace zanvel::chat
