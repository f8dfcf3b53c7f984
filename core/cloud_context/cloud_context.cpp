#include "core/cloud_context/cloud_context.h"

#include <system_error>

#include "core/util/atomic_write.h"
#include "core/util/crypto.h"
#include "core/util/keep_aside.h"
#include "core/util/read_file.h"

namespace zanvel::cloud_context {

namespace {

constexpr std::size_t kVaultKeyBytes = 32;

// The state of cloud-sync.json and the text it was read from.
std::optional<SyncState> read_sync_state(const std::filesystem::path& path, std::string& text) {
  auto bytes = util::read_file_if_present(path);
  if (bytes && !*bytes) return std::nullopt;
  std::optional<SyncState> state = bytes ? parse_sync_state(**bytes) : std::nullopt;
  if (!state) {
    const std::string reason = bytes ? "not a sync state document" : bytes.error().to_string();
    (void)util::keep_bad_file("cloud context", path, reason);
    return state;
  }
  text = std::move(**bytes);
  return state;
}

bool holds_text(const std::filesystem::path& path, const std::string& known, const std::string& text) {
  std::error_code error;
  return !text.empty() && text == known && std::filesystem::file_size(path, error) == text.size() && !error;
}

}  // namespace

CloudContext open_cloud_context(const std::filesystem::path& home, std::shared_ptr<settings::SettingsStore> settings,
                                std::shared_ptr<account::AccountService> account,
                                std::shared_ptr<memory::MemoryStore> memory) {
  CloudContext store;
  store.vault_path = home / "vault.key";
  store.sync_path = home / "cloud-sync.json";
  store.preferences_path = home / "face-preferences.json";
  store.state = read_sync_state(store.sync_path, store.saved_sync_text);
  store.account = std::move(account);
  store.settings = std::move(settings);
  store.memory = std::move(memory);
  return store;
}

std::expected<void, CloudContextError> remove_if_present(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::remove(path, error);
  if (error) return std::unexpected(CloudContextError::io(error.message() + " at path \"" + path.string() + "\""));
  return {};
}

std::expected<void, CloudContextError> save_sync_state(CloudContext& store) {
  if (!store.state) return {};
  std::string text = write_sync_state(*store.state);
  if (holds_text(store.sync_path, store.saved_sync_text, text)) return {};
  store.saved_sync_text.clear();
  if (auto written = write_in_place(store.sync_path, text); !written) return written;
  store.saved_sync_text = std::move(text);
  return {};
}

std::expected<std::string, CloudContextError> load_or_create_vault_key(CloudContext& store) {
  auto existing = util::read_file_if_present(store.vault_path);
  if (existing && *existing && (*existing)->size() == kVaultKeyBytes) return std::move(**existing);
  if (!existing || *existing) {
    const std::string reason = existing ? "holds " + std::to_string((*existing)->size()) + " bytes instead of 32"
                                        : existing.error().to_string();
    if (auto kept = util::keep_bad_file("cloud context", store.vault_path, reason); !kept) {
      return std::unexpected(CloudContextError::io(kept.error().to_string()));
    }
  }
  auto key = util::random_bytes(kVaultKeyBytes);
  if (!key) return std::unexpected(CloudContextError::io("the system's random source failed"));
  if (auto written = util::atomic_write::write_private_file(store.vault_path, *key); !written) {
    return std::unexpected(CloudContextError::io(written.error().to_string()));
  }
  if (auto removed = remove_if_present(store.sync_path); !removed) return std::unexpected(removed.error());
  store.state.reset();
  return std::move(*key);
}

}  // namespace zanvel::cloud_context
