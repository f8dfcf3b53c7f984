#include "core/cloud_coding/key.h"

#include <sys/stat.h>
#include <unistd.h>

#include "core/util/atomic_write.h"
#include "core/util/crypto.h"
#include "core/util/read_file.h"

namespace zanvel::cloud_coding::key {
namespace {

constexpr std::size_t kKeyBytes = 32;

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

std::string_view trim_space(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kSpace);
  return text.substr(first, last - first + 1);
}

// A key that others may read, or that another user could have placed, is no secret of ours.
bool is_private_file(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return false;
  return S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

std::optional<std::string> stored_key(const std::filesystem::path& path) {
  if (!is_private_file(path)) return std::nullopt;
  auto text = util::read_whole_file(path);
  if (!text) return std::nullopt;
  const std::string_view trimmed = trim_space(*text);
  if (!is_key_text(trimmed)) return std::nullopt;
  return std::string(trimmed);
}

}  // namespace

std::filesystem::path key_path(const std::filesystem::path& profile) { return profile / ".zanvel" / "cloud-coding.key"; }

bool is_key_text(std::string_view text) {
  if (text.size() != 2 * kKeyBytes) return false;
  for (char c : text) {
    if (!is_hex_digit(c)) return false;
  }
  return true;
}

std::expected<std::string, CloudCodingError> load_or_create(const std::filesystem::path& profile) {
  const std::filesystem::path path = key_path(profile);
  if (auto stored = stored_key(path)) return *stored;
  auto bytes = util::random_bytes(kKeyBytes);
  if (!bytes) return std::unexpected(CloudCodingError(CloudCodingError::RandomUnavailable{}));
  const std::string key = util::hex_lower(*bytes);
  std::error_code error;
  const std::filesystem::path folder = path.parent_path();
  std::filesystem::create_directories(folder, error);
  if (error) return std::unexpected(CloudCodingError::access(folder, error.message()));
  if (auto written = util::atomic_write::write_private_file(path, key); !written) {
    return std::unexpected(CloudCodingError::access(path, written.error().code.message()));
  }
  return key;
}

}  // namespace zanvel::cloud_coding::key
