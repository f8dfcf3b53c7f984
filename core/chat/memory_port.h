// The long-term memory as the chat sees it: one shared store of notes and core memory, its
// recall, and its two model passes (after an exchange and at the end of a conversation), plus
// the model those passes ask through. The note repository serves it (memory_repo.h). Implementations lock themselves: every operation is
// safe from any thread, and the passes may overlap.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/memory/model.h"

namespace zanvel::chat {

// One stored note as the memory lists it.
struct MemoryItem {
  std::string id = {};
  std::string kind = {};
  std::string title = {};
  std::string text = {};

  friend bool operator==(const MemoryItem&, const MemoryItem&) = default;
};

// Where `remember` puts a note of any kind but "core".
enum class MemoryShelf { Notes, Inbox };

// Whether recall also brings notes linked from the matched ones; `Chance` is on one time in five.
enum class LinkedNotes { Off, On, Chance };

// The model interface of the memory passes, and its provider-backed implementation.
using PassModel = memory::MemoryModel;
using MemoryPassModel = memory::VertexModel;
using memory::kMemoryModel;

class MemoryStore {
 public:
  virtual ~MemoryStore() = default;

  // Kind "core" appends a standing line to core memory; any other kind is redacted and stored
  // as a note on the given shelf. True when something was stored.
  virtual bool remember(std::string_view kind, std::string_view text, std::optional<std::string> title,
                        MemoryShelf shelf) = 0;
  // The core memory text; empty when it cannot be read.
  virtual std::string read_core() = 0;
  // Up to `count` session notes, newest first.
  virtual std::vector<std::string> recent_sessions(std::size_t count) = 0;
  // Every stored note, in the store's list order.
  virtual std::vector<MemoryItem> list_items() = 0;
  // The recalled-memory prompt section for `text`: skips notes in `recalled`, takes at most
  // `max_notes` new ones and adds them to it; empty when nothing matches. Blocking.
  virtual std::string recalled_memory_block(std::string_view text, std::set<std::string>& recalled,
                                            std::size_t max_notes, LinkedNotes linked) = 0;
  // The recall tool: the memory search and the activity timeline of `home` under a scope
  // ("all", "memory", "activity", "recent", "summary"). Blocking.
  virtual nlohmann::json recall_activity(const std::filesystem::path& home, std::string_view query,
                                         std::string_view scope, std::int64_t days) = 0;
  // The extraction pass after one exchange; failures are logged, never returned.
  virtual boost::asio::awaitable<void> extract_exchange(std::shared_ptr<PassModel> model, std::string user_text,
                                                        std::string reply_text,
                                                        std::vector<std::string> actions) = 0;
  // The end-of-conversation pass over a transcript; failures are logged, never returned.
  virtual boost::asio::awaitable<void> consolidate_session(std::shared_ptr<PassModel> model,
                                                           std::string transcript) = 0;
};

}  // namespace zanvel::chat
