#include "core/chat/memory_repo.h"

#include "core/mcp/activity.h"
#include "core/memory/passes.h"
#include "core/memory/recall.h"
#include "core/memory/repo.h"

namespace zanvel::chat {

bool RepoMemoryStore::remember(std::string_view kind, std::string_view text, std::optional<std::string> title,
                               MemoryShelf shelf) {
  std::optional<std::string_view> title_view;
  if (title) title_view = *title;
  return memory::store::remember(*store_, kind, text, title_view, shelf == MemoryShelf::Inbox);
}

std::string RepoMemoryStore::read_core() { return memory::store::read_core(*store_); }

std::vector<std::string> RepoMemoryStore::recent_sessions(std::size_t count) {
  return memory::store::recent_sessions(*store_, count);
}

std::vector<MemoryItem> RepoMemoryStore::list_items() {
  std::vector<MemoryItem> items;
  for (auto& entry : memory::store::list_items(*store_)) {
    items.push_back({std::move(entry.id), std::move(entry.kind), std::move(entry.title), std::move(entry.text)});
  }
  return items;
}

std::string RepoMemoryStore::recalled_memory_block(std::string_view text, std::set<std::string>& recalled,
                                                   std::size_t max_notes, LinkedNotes linked) {
  std::optional<bool> surprise;
  if (linked != LinkedNotes::Chance) surprise = linked == LinkedNotes::On;
  return memory::recall::recalled_memory_block(*store_, text, recalled, max_notes, surprise);
}

nlohmann::json RepoMemoryStore::recall_activity(const std::filesystem::path& home, std::string_view query,
                                                std::string_view scope, std::int64_t days) {
  return mcp::activity::run_activity_tool(home, *store_, query, scope, days);
}

boost::asio::awaitable<void> RepoMemoryStore::extract_exchange(std::shared_ptr<PassModel> model, std::string user_text,
                                                               std::string reply_text,
                                                               std::vector<std::string> actions) {
  co_await memory::passes::extract_exchange(*store_, *model, std::move(user_text), std::move(reply_text),
                                            std::move(actions));
}

boost::asio::awaitable<void> RepoMemoryStore::consolidate_session(std::shared_ptr<PassModel> model,
                                                                  std::string transcript) {
  co_await memory::passes::consolidate_session(*store_, *model, std::move(transcript));
}

std::shared_ptr<RepoMemoryStore> open_repo_memory(const std::filesystem::path& home) {
  return std::make_shared<RepoMemoryStore>(memory::repo::open_memory_store(home));
}

}  // namespace zanvel::chat
