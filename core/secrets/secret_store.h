// The program's named secrets (API keys, tokens) as one private item holding a JSON object of
// strings, cached in memory after the first read. Every operation holds the store's mutex for its
// whole run, back-end access included, so operations of one store never interleave. Safe to call
// from any thread.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/secrets/secret_backend.h"

namespace zanvel::secrets {

enum class StoreMode { Shared, Selftest };

inline constexpr std::string_view kSharedItem = "zanvel-secrets";
inline constexpr std::string_view kSelftestItem = "zanvel-secrets.selftest";

class SecretStore {
 public:
  // Shared: item "zanvel-secrets" in the Secret Service, or in `folder` where no service answers.
  // Selftest: item "zanvel-secrets.selftest", always a file in `folder` (never the keyring).
  // Touches nothing and cannot fail.
  static std::shared_ptr<SecretStore> open(const std::filesystem::path& folder, StoreMode mode);
  static std::shared_ptr<SecretStore> open_with(std::string name, std::shared_ptr<SecretBackend> backend);

  // A copy of the value, or none (also after a read failure, until reload).
  std::optional<std::string> get(std::string_view key);
  // Stores one key; an empty value removes it. Reads the item fresh first; the cached map changes
  // only when the write (or the removal of an emptied item) succeeded. Failures are logged and
  // returned.
  std::expected<void, SecretError> set(std::string_view key, std::string_view value);
  // The values joined with "," under one key.
  std::expected<void, SecretError> set_list(std::string_view key, const std::vector<std::string>& values);
  // Forgets the cached map and clears the read-failure latch.
  void reload();

  using Entries = std::map<std::string, std::string>;
  // The item's entries read from the back end now, past the cache; none when no item exists.
  std::expected<std::optional<Entries>, SecretError> read_entries();
  // Forgets the cached map and deletes the item (a missing item is success).
  std::expected<void, SecretError> remove_item();

  const std::string& name() const { return name_; }

 private:
  using Map = std::map<std::string, std::string>;
  SecretStore(std::string name, std::shared_ptr<SecretBackend> backend)
      : name_(std::move(name)), backend_(std::move(backend)) {}
  // Loads the cached map when absent; false while the latch is set.
  bool ensure_loaded();
  std::expected<void, SecretError> store(Map map);

  std::string name_;
  std::shared_ptr<SecretBackend> backend_;
  std::mutex mutex_;
  std::optional<Map> cache_;
  bool read_failed_ = false;
};

}  // namespace zanvel::secrets
