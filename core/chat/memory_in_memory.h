// A memory store that keeps its notes, core memory and session summaries in memory: the store
// behind the chat's tests and its self-test until the note repository serves the chat. Its
// passes are the real ones, asking the model they are given. Safe from any thread.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/chat/memory_port.h"

namespace zanvel::chat {

class InMemoryMemoryStore final : public MemoryStore {
 public:
  InMemoryMemoryStore() = default;

  bool remember(std::string_view kind, std::string_view text, std::optional<std::string> title,
                MemoryShelf shelf) override;
  std::string read_core() override;
  std::vector<std::string> recent_sessions(std::size_t count) override;
  std::vector<MemoryItem> list_items() override;
  std::string recalled_memory_block(std::string_view text, std::set<std::string>& recalled, std::size_t max_notes,
                                    LinkedNotes linked) override;
  boost::asio::awaitable<void> extract_exchange(std::shared_ptr<PassModel> model, std::string user_text,
                                                std::string reply_text, std::vector<std::string> actions) override;
  boost::asio::awaitable<void> consolidate_session(std::shared_ptr<PassModel> model,
                                                   std::string transcript) override;

  // Test and self-test set-up: a note as it would stand in the repository.
  void add_note(MemoryItem note, std::vector<std::string> links = {});
  void set_core(std::string core);
  void add_session(std::string summary);

 private:
  struct Note {
    MemoryItem item;
    std::vector<std::string> links;
  };

  bool apply_session_reply(const nlohmann::json& reply, const std::vector<MemoryItem>& notes);
  std::string unused_id(std::string_view folder, std::string_view title);

  std::mutex mutex_;
  std::vector<Note> notes_;  // newest first, the list order
  std::string core_;
  std::vector<std::string> sessions_;  // oldest first
};

}  // namespace zanvel::chat
