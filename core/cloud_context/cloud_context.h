// The device side of cloud context: the sync state, the paths of its three files in the home
// folder and the shared handles the context operations need. The store has no lock of its own:
// its owner lets one operation at a time hold it, across every wait on the network.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/account/account_service.h"
#include "core/cloud_context/cloud_context_error.h"
#include "core/cloud_context/note_records.h"
#include "core/cloud_context/state_files.h"
#include "core/memory/store.h"
#include "core/settings/settings_store.h"

namespace zanvel::cloud_context {

namespace asio = boost::asio;

// Asks the user's consent for a remote task and answers whether it was approved; runs inside the
// sync, while it holds the store. An approved task is the handler's to start.
using TaskHandler = std::function<bool(std::string_view text)>;

struct CloudContext {
  std::optional<SyncState> state;
  std::filesystem::path vault_path;
  std::filesystem::path sync_path;
  std::filesystem::path preferences_path;
  std::shared_ptr<account::AccountService> account;
  std::shared_ptr<settings::SettingsStore> settings;
  std::shared_ptr<memory::MemoryStore> memory;
  std::optional<TaskHandler> task_handler;
  // What cloud-sync.json holds as far as this store knows: read at opening or last written.
  std::string saved_sync_text;
  // The note records of the last run, so that an unchanged note is not written and hashed again.
  NoteRecords note_records;

  // One whole sync; one more run after a conflict reply.
  asio::awaitable<std::expected<void, CloudContextError>> sync();
  // Deletes the account's context on the service, then vault.key and cloud-sync.json.
  asio::awaitable<std::expected<void, CloudContextError>> erase();
  // An access token for the service's MCP endpoint, read-only unless `write`.
  asio::awaitable<std::expected<std::string, CloudContextError>> create_token(std::string name, bool write);

  // Replaces any handler set before.
  void set_task_handler(TaskHandler handler) { task_handler = std::move(handler); }
};

// Reads cloud-sync.json (a file that does not read leaves no state and is kept aside).
CloudContext open_cloud_context(const std::filesystem::path& home, std::shared_ptr<settings::SettingsStore> settings,
                                std::shared_ptr<account::AccountService> account,
                                std::shared_ptr<memory::MemoryStore> memory);

// Writes the state to cloud-sync.json in place; nothing without a state, and nothing when the
// file already holds exactly that text.
std::expected<void, CloudContextError> save_sync_state(CloudContext& store);

// The 32-byte key of vault.key. Any other file (unreadable, another length) is kept aside and a
// new key is written owner-only from creation, which also deletes cloud-sync.json and drops the
// state; Io when the old file cannot be moved or the new one written.
std::expected<std::string, CloudContextError> load_or_create_vault_key(CloudContext& store);

// Deletes the file; a missing one is fine.
std::expected<void, CloudContextError> remove_if_present(const std::filesystem::path& path);

}  // namespace zanvel::cloud_context
