// The chat's memory port served by the note repository of the home folder: every call goes to
// the process's `memory::MemoryStore`, the passes to the memory's own passes. Safe from any
// thread; calls block on disk, the store's locks and the folder lock.
#pragma once

#include <memory>

#include "core/chat/memory_port.h"
#include "core/memory/store.h"

namespace zanvel::chat {

class RepoMemoryStore final : public MemoryStore {
 public:
  explicit RepoMemoryStore(std::shared_ptr<memory::MemoryStore> store) : store_(std::move(store)) {}

  bool remember(std::string_view kind, std::string_view text, std::optional<std::string> title,
                MemoryShelf shelf) override;
  std::string read_core() override;
  std::vector<std::string> recent_sessions(std::size_t count) override;
  std::vector<MemoryItem> list_items() override;
  std::string recalled_memory_block(std::string_view text, std::set<std::string>& recalled, std::size_t max_notes,
                                    LinkedNotes linked) override;
  nlohmann::json recall_activity(const std::filesystem::path& home, std::string_view query, std::string_view scope,
                                 std::int64_t days) override;
  boost::asio::awaitable<void> extract_exchange(std::shared_ptr<PassModel> model, std::string user_text,
                                                std::string reply_text, std::vector<std::string> actions) override;
  boost::asio::awaitable<void> consolidate_session(std::shared_ptr<PassModel> model,
                                                   std::string transcript) override;

  memory::MemoryStore& store() { return *store_; }

 private:
  std::shared_ptr<memory::MemoryStore> store_;
};

// The chat's memory over the store of `home`/memory, opened (and set up) for this process.
std::shared_ptr<RepoMemoryStore> open_repo_memory(const std::filesystem::path& home);

}  // namespace zanvel::chat
