// The program's named secrets (API keys, tokens) as one private item holding a JSON object of
// strings, cached in memory after the first read. Members of other types are kept as they are
// and never read as secrets. An item that does not read as a JSON object is kept aside by the
// back end and is an error: nothing is written over it. Every operation holds the store's mutex for its
// whole run, back-end access included, so operations of one store never interleave. Safe to call
// from any thread.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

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

  // A copy of the value when it is a string, or none (also after a read failure or an item that
  // did not read, until reload).
  std::optional<std::string> get(std::string_view key);
  // Stores one key; an empty value removes it. Reads the item fresh first (an unreadable item
  // falls back to the cached map; without one, or when the item did not read, nothing is written
  // and the error is returned); the cached map changes only when the write (or the removal of an
  // emptied item) succeeded. Failures are logged and returned.
  std::expected<void, SecretError> set(std::string_view key, std::string_view value);
  // The values joined with "," under one key.
  std::expected<void, SecretError> set_list(std::string_view key, const std::vector<std::string>& values);
  // Forgets the cached map and clears the read-failure latch.
  void reload();

  using Entries = nlohmann::json;  // an object, members in byte order of their keys
  // The item's entries read from the back end now, past the cache; none when no item exists. An
  // item that does not read is kept aside and gives the error.
  std::expected<std::optional<Entries>, SecretError> read_entries();
  // Forgets the cached map and deletes the item (a missing item is success).
  std::expected<void, SecretError> remove_item();

  const std::string& name() const { return name_; }

 private:
  using Map = Entries;
  SecretStore(std::string name, std::shared_ptr<SecretBackend> backend)
      : name_(std::move(name)), backend_(std::move(backend)) {}
  // Loads the cached map when absent; false while the latch is set.
  bool ensure_loaded();
  // The item's map from `bytes`; an item that does not read is kept aside and gives the error.
  std::expected<Map, SecretError> read_map(const std::string& bytes);
  // The map a change applies to: the fresh item, else the cached map as the rules above say.
  std::expected<Map, SecretError> map_to_change();
  std::expected<void, SecretError> store(Map map);

  std::string name_;
  std::shared_ptr<SecretBackend> backend_;
  std::mutex mutex_;
  std::optional<Map> cache_;
  bool read_failed_ = false;
};

}  // namespace zanvel::secrets
