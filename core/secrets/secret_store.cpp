#include "core/secrets/secret_store.h"

#include "core/json/reader.h"
#include "core/json/writer.h"
#include "core/log/log.h"

namespace zanvel::secrets {
namespace {

using Map = std::map<std::string, std::string>;

// Anything but a JSON object of strings reads as an empty map.
Map parse_map(const std::string& bytes) {
  auto document = json::parse_sorted(bytes);
  if (!document || !document->is_object()) return {};
  Map map;
  for (const auto& [key, value] : document->items()) {
    if (!value.is_string()) return {};
    map.emplace(key, value.get<std::string>());
  }
  return map;
}

std::string write_map(const Map& map) {
  nlohmann::json document = nlohmann::json::object();
  for (const auto& [key, value] : map) document[key] = value;
  return json::write_compact(document);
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
  cache_ = *bytes ? parse_map(**bytes) : Map{};
  return true;
}

std::optional<std::string> SecretStore::get(std::string_view key) {
  std::lock_guard lock(mutex_);
  if (!ensure_loaded()) return std::nullopt;
  auto found = cache_->find(std::string(key));
  if (found == cache_->end()) return std::nullopt;
  return found->second;
}

std::expected<void, SecretError> SecretStore::set(std::string_view key, std::string_view value) {
  std::lock_guard lock(mutex_);
  Map map;
  auto fresh = backend_->read(name_);
  if (fresh && *fresh) {
    map = parse_map(**fresh);
  } else if (cache_) {
    map = *cache_;
  }
  if (value.empty()) {
    map.erase(std::string(key));
  } else {
    map[std::string(key)] = std::string(value);
  }
  return store(std::move(map));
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
    auto written = backend_->write(name_, write_map(map));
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
  return parse_map(**bytes);
}

std::expected<void, SecretError> SecretStore::remove_item() {
  std::lock_guard lock(mutex_);
  cache_.reset();
  read_failed_ = false;
  return backend_->remove(name_);
}

}  // namespace zanvel::secrets
