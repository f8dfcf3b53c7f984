// Where the named secret items live: the Secret Service of the desktop session (through libsecret)
// or, where no service answers, an owner-only JSON file per item in a folder. Each item is one
// text blob. Implementations hold no lock of their own and may be called from any thread.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zanvel::secrets {

// "{label} is not available here: {reason}" or "{label} failed: {cause}".
struct SecretError {
  std::string message;

  static SecretError unavailable(std::string_view label, std::string_view reason);
  static SecretError failed(std::string_view label, std::string_view cause);
  friend bool operator==(const SecretError&, const SecretError&) = default;
};

class SecretBackend {
 public:
  virtual ~SecretBackend() = default;
  // None when the item does not exist.
  virtual std::expected<std::optional<std::string>, SecretError> read(std::string_view name) = 0;
  // Replaces the item.
  virtual std::expected<void, SecretError> write(std::string_view name, std::string_view bytes) = 0;
  // Removes the item; a missing item is success.
  virtual std::expected<void, SecretError> remove(std::string_view name) = 0;
  // Moves an item that did not read (its `bytes`, as read) out of the way under a new name that
  // no earlier copy has, and logs where it went and `reason` (never the bytes).
  virtual std::expected<void, SecretError> keep_aside(std::string_view name, std::string_view bytes,
                                                      std::string_view reason) = 0;
};

// The item's file: folder / (name + ".json"); a name that is empty, "." or "..", or holds "/",
// "\\" or NUL is refused with "secret store is not available here: invalid secret item name".
std::expected<std::filesystem::path, SecretError> item_path(const std::filesystem::path& folder,
                                                            std::string_view name);

// Items as owner-only files in one folder, written through the private atomic write. Building
// one removes the stale temporary files that interrupted writes left in the folder. An item kept
// aside is renamed to "<item file>.bad-<timestamp>".
class FileBackend final : public SecretBackend {
 public:
  explicit FileBackend(std::filesystem::path folder);
  std::expected<std::optional<std::string>, SecretError> read(std::string_view name) override;
  std::expected<void, SecretError> write(std::string_view name, std::string_view bytes) override;
  std::expected<void, SecretError> remove(std::string_view name) override;
  std::expected<void, SecretError> keep_aside(std::string_view name, std::string_view bytes,
                                              std::string_view reason) override;

 private:
  std::filesystem::path folder_;
};

// The Secret Service when it answers the first call, else a FileBackend on `fallback_folder`;
// the choice is made once and kept for the backend's life. In the Secret Service an item kept
// aside is copied to the item "<name>.bad-<timestamp>" and then removed.
std::shared_ptr<SecretBackend> system_backend(std::filesystem::path fallback_folder);

}  // namespace zanvel::secrets
