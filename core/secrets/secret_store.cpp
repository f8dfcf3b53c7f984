#include "core/secrets/secret_store.h"

#include "core/json/reader.h"
#include "core/json/writer.h"
#include "core/log/log.h"

namespace zanvel::secrets {
namespace {

// A JSON object, or the reason it is not one (the reader's texts name no values).
std::expected<nlohmann::json, std::string> parse_map(const std::string& bytes) {
  auto document = json::parse_sorted(bytes);
  if (!document) return std::unexpected(document.error().to_string());
  if (!document->is_object()) return std::unexpected(std::string("not a JSON object"));
  return std::move(*document);
}

}  // namespace

std::shared_ptr<SecretStore> SecretStore::open(const std::filesystem::path& folder, StoreMode mode) {
  if (mode == StoreMode::Selftest) {
    return open_with(std::string(kSelftestItem), std::make_shared<FileBackend>(folder));
  }
  return open_with(std::string(kSharedItem), system_backend(folder));
}

std::shared_ptr<SecretStore> SecretStore::open_with(std::string name, std::shared_ptr<SecretBackend> backend) {
  return std::shared_ptr<SecretStore>(new SecretStore(std::move(name), std::move(backend)));
}

bool SecretStore::ensure_loaded() {
  if (read_failed_) return false;
  if (cache_) return true;
  auto bytes = backend_->read(name_);
  if (!bytes) {
    read_failed_ = true;
    log::write_line("secrets: store read failed (" + bytes.error().message + "); not retrying until reload");
    return false;
  }
  if (!*bytes) {
    cache_ = Map::object();
    return true;
  }
  auto map = read_map(**bytes);
  if (!map) {
    read_failed_ = true;
    return false;
  }
  cache_ = std::move(*map);
  return true;
}

std::expected<SecretStore::Map, SecretError> SecretStore::read_map(const std::string& bytes) {
  auto map = parse_map(bytes);
  if (map) return std::move(*map);
  // The back end logs the move (or its failure); what the item held stays out of the log.
  (void)backend_->keep_aside(name_, bytes, map.error());
  return std::unexpected(SecretError::failed("secret read", "the stored item did not read (" + map.error() + ")"));
}

std::expected<SecretStore::Map, SecretError> SecretStore::map_to_change() {
  auto fresh = backend_->read(name_);
  if (!fresh) {
    if (cache_) return *cache_;
    return std::unexpected(fresh.error());
  }
  if (!*fresh) return cache_.value_or(Map::object());
  return read_map(**fresh);
}

std::optional<std::string> SecretStore::get(std::string_view key) {
  std::lock_guard lock(mutex_);
  if (!ensure_loaded()) return std::nullopt;
  auto found = cache_->find(std::string(key));
  if (found == cache_->end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

std::expected<void, SecretError> SecretStore::set(std::string_view key, std::string_view value) {
  std::lock_guard lock(mutex_);
  auto map = map_to_change();
  if (!map) {
    log::write_line("secrets: store write refused (" + map.error().message + ")");
    return std::unexpected(map.error());
  }
  if (value.empty()) {
    map->erase(std::string(key));
  } else {
    (*map)[std::string(key)] = std::string(value);
  }
  return store(std::move(*map));
}

std::expected<void, SecretError> SecretStore::set_list(std::string_view key,
                                                       const std::vector<std::string>& values) {
  std::string joined;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) joined += ',';
    joined += values[i];
  }
  return set(key, joined);
}

std::expected<void, SecretError> SecretStore::store(Map map) {
  if (map.empty()) {
    auto removed = backend_->remove(name_);
    if (!removed) {
      log::write_line("secrets: store delete failed (" + removed.error().message + ")");
      return removed;
    }
  } else {
    auto written = backend_->write(name_, json::write_compact(map));
    if (!written) {
      log::write_line("secrets: store write failed (" + written.error().message + ")");
      return written;
    }
  }
  cache_ = std::move(map);
  read_failed_ = false;
  return {};
}

void SecretStore::reload() {
  std::lock_guard lock(mutex_);
  cache_.reset();
  read_failed_ = false;
}

std::expected<std::optional<SecretStore::Entries>, SecretError> SecretStore::read_entries() {
  std::lock_guard lock(mutex_);
  auto bytes = backend_->read(name_);
  if (!bytes) return std::unexpected(bytes.error());
  if (!*bytes) return std::nullopt;
  auto map = read_map(**bytes);
  if (!map) return std::unexpected(map.error());
  return std::move(*map);
}

std::expected<void, SecretError> SecretStore::remove_item() {
  std::lock_guard lock(mutex_);
  cache_.reset();
  read_failed_ = false;
  return backend_->remove(name_);
}

}  // namespace zanvel::secrets
