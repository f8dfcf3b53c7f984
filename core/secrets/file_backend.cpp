#include <system_error>

#include "core/secrets/secret_backend.h"
#include "core/util/atomic_write.h"
#include "core/util/keep_aside.h"
#include "core/util/read_file.h"

namespace zanvel::secrets {

SecretError SecretError::unavailable(std::string_view label, std::string_view reason) {
  return SecretError{std::string(label) + " is not available here: " + std::string(reason)};
}

SecretError SecretError::failed(std::string_view label, std::string_view cause) {
  return SecretError{std::string(label) + " failed: " + std::string(cause)};
}

std::expected<std::filesystem::path, SecretError> item_path(const std::filesystem::path& folder,
                                                            std::string_view name) {
  bool invalid = name.empty() || name == "." || name == ".." ||
                 name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos;
  if (invalid) return std::unexpected(SecretError::unavailable("secret store", "invalid secret item name"));
  return folder / (std::string(name) + ".json");
}

FileBackend::FileBackend(std::filesystem::path folder) : folder_(std::move(folder)) {
  util::atomic_write::remove_stale_temps(folder_);
}

std::expected<std::optional<std::string>, SecretError> FileBackend::read(std::string_view name) {
  auto path = item_path(folder_, name);
  if (!path) return std::unexpected(path.error());
  auto bytes = util::read_file_if_present(*path);
  if (!bytes) return std::unexpected(SecretError::failed("secret read", bytes.error().code.message()));
  return std::move(*bytes);
}

std::expected<void, SecretError> FileBackend::write(std::string_view name, std::string_view bytes) {
  auto path = item_path(folder_, name);
  if (!path) return std::unexpected(path.error());
  auto written = util::atomic_write::write_private_file(*path, bytes);
  if (!written) return std::unexpected(SecretError::failed("secret write", written.error().message));
  return {};
}

std::expected<void, SecretError> FileBackend::remove(std::string_view name) {
  auto path = item_path(folder_, name);
  if (!path) return std::unexpected(path.error());
  std::error_code error;
  std::filesystem::remove(*path, error);
  if (error) return std::unexpected(SecretError::failed("secret delete", error.message()));
  return {};
}

// The file itself is renamed, so `bytes` are not needed here.
std::expected<void, SecretError> FileBackend::keep_aside(std::string_view name, std::string_view,
                                                         std::string_view reason) {
  auto path = item_path(folder_, name);
  if (!path) return std::unexpected(path.error());
  auto kept = util::keep_bad_file("secrets", *path, reason);
  if (!kept) return std::unexpected(SecretError::failed("secret keep aside", kept.error().message));
  return {};
}

}  // namespace zanvel::secrets
