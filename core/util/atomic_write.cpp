#include "core/util/atomic_write.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include "core/log/log.h"
#include "core/util/restrict_to_owner.h"

namespace zanvel::util::atomic_write {
namespace {

constexpr std::uint32_t kMaxClashes = 65536;
constexpr mode_t kTempMode = 0600;
constexpr std::string_view kNameChars =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::string_view kPrivatePrefix = ".account-";
constexpr std::string_view kPrivateSuffix = ".tmp";
constexpr std::string_view kPlainPrefix = ".tmp";
// A temporary file younger than this may belong to a writer that has not taken its lock yet.
constexpr std::chrono::seconds kStaleAge{5};

std::error_code last_error() { return std::error_code(errno, std::system_category()); }

std::string random_name(std::string_view prefix, std::string_view suffix, std::size_t count) {
  thread_local std::mt19937_64 generator{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, kNameChars.size() - 1);
  std::string name(prefix);
  for (std::size_t i = 0; i < count; ++i) name += kNameChars[pick(generator)];
  name += suffix;
  return name;
}

std::expected<std::filesystem::path, IoError> absolute_folder(const std::filesystem::path& folder) {
  std::error_code code;
  auto absolute = std::filesystem::absolute(folder.empty() ? "." : folder, code);
  if (code) return std::unexpected(error_at_path(FileStep::CreateTemp, code, folder));
  return absolute;
}

std::expected<void, IoError> create_folder(const std::filesystem::path& folder) {
  std::error_code code;
  std::filesystem::create_directories(folder, code);
  if (code) return std::unexpected(error_at_path(FileStep::CreateFolder, code, folder));
  return {};
}

int move_file(const std::filesystem::path& from, const std::filesystem::path& to, Overwrite overwrite) {
  if (overwrite == Overwrite::Allowed) return ::rename(from.c_str(), to.c_str());
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
}

using CreateTemp = std::expected<TempFile, IoError> (*)(const std::filesystem::path&);

// The steps both whole-file writes share, from the target's folder to the persisted file.
std::expected<UniqueFd, IoError> replace_file(const std::filesystem::path& target,
                                              std::string_view bytes, CreateTemp create) {
  const auto folder = folder_of(target);
  if (auto made = create_folder(folder); !made) return std::unexpected(made.error());
  auto temp = create(folder);
  if (!temp) return std::unexpected(temp.error());
  if (auto written = write_temp(*temp, bytes); !written) return std::unexpected(written.error());
  auto persisted = persist(std::move(*temp), target);
  if (!persisted) return std::unexpected(persisted.error().error);
  return std::move(*persisted);
}

std::expected<TempFile, IoError> create_plain_temp(const std::filesystem::path& folder) {
  return create_temp(folder, kPlainPrefix, "");
}

bool is_random_part(std::string_view text) {
  if (text.size() != kRandomChars) return false;
  return text.find_first_not_of(kNameChars) == std::string_view::npos;
}

bool changed_before(const struct stat& info, std::chrono::system_clock::time_point limit) {
  const auto changed = std::chrono::system_clock::from_time_t(info.st_mtim.tv_sec);
  return changed < limit;
}

// Removes one candidate when it is an old regular file that nobody holds locked.
bool remove_if_stale(const std::filesystem::path& path, std::chrono::system_clock::time_point limit) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat info {};
  if (!fd.valid() || ::fstat(fd.get(), &info) != 0) return false;
  if (!S_ISREG(info.st_mode) || !changed_before(info, limit)) return false;
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return false;
  return ::unlink(path.c_str()) == 0;
}

}  // namespace

std::expected<void, IoError> sync_folder(const std::filesystem::path& folder) {
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) {
    return std::unexpected(error_at_path(FileStep::SyncFolder, last_error(), folder));
  }
  // Some file systems cannot flush a folder and say so with EINVAL; the rename stands there.
  if (::fsync(fd.get()) != 0 && errno != EINVAL) {
    return std::unexpected(error_at_path(FileStep::SyncFolder, last_error(), folder));
  }
  return {};
}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
  if (this != &other) {
    remove_now();
    fd_ = std::move(other.fd_);
    path_ = std::move(other.path_);
  }
  return *this;
}

TempFile::~TempFile() { remove_now(); }

void TempFile::remove_now() {
  if (!fd_.valid()) return;
  ::unlink(path_.c_str());
  fd_ = UniqueFd();
}

std::expected<TempFile, IoError> create_temp(const std::filesystem::path& folder,
                                             std::string_view prefix, std::string_view suffix,
                                             std::size_t random_chars) {
  auto absolute = absolute_folder(folder);
  if (!absolute) return std::unexpected(absolute.error());
  for (std::uint32_t attempt = 0; attempt < kMaxClashes; ++attempt) {
    auto path = *absolute / random_name(prefix, suffix, random_chars);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kTempMode);
    if (fd >= 0) {
      // Where the file system has no locks, the age rule of remove_stale_temps still protects it.
      ::flock(fd, LOCK_EX | LOCK_NB);
      return TempFile(UniqueFd(fd), std::move(path));
    }
    if (errno == EEXIST) continue;
    return std::unexpected(error_at_path(FileStep::CreateTemp, last_error(), path));
  }
  return std::unexpected(error_at_path(FileStep::CreateTemp,
                                      std::make_error_code(std::errc::file_exists),
                                      "too many temporary files exist", *absolute));
}

std::expected<TempFile, IoError> create_private_temp(const std::filesystem::path& folder) {
  auto temp = create_temp(folder, kPrivatePrefix, kPrivateSuffix);
  if (!temp) return temp;
  // The creation mode is already 0600 unless an odd umask narrowed it further; fchmod makes the
  // mode exact before the first byte.
  if (auto restricted = restrict_to_owner(temp->fd(), temp->path()); !restricted) {
    return std::unexpected(restricted.error());
  }
  return temp;
}

std::expected<void, IoError> write_temp(TempFile& file, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(file.fd(), bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(error_at_path(FileStep::Write, last_error(), file.path()));
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

std::expected<UniqueFd, PersistError> persist(TempFile file, const std::filesystem::path& target,
                                              Overwrite overwrite) {
  // Without the flush a power loss after the rename can leave an empty target.
  if (::fsync(file.fd()) != 0) {
    auto error = error_at_path(FileStep::Flush, last_error(), file.path());
    return std::unexpected(PersistError{std::move(error), std::move(file)});
  }
  if (move_file(file.path(), target, overwrite) != 0) {
    auto error = error_at_path(FileStep::Rename, last_error(), target);
    return std::unexpected(PersistError{std::move(error), std::move(file)});
  }
  UniqueFd moved = std::move(file.fd_);
  if (auto synced = sync_folder(folder_of(target)); !synced) {
    return std::unexpected(PersistError{synced.error(), TempFile(UniqueFd(), target)});
  }
  return moved;
}

std::filesystem::path folder_of(const std::filesystem::path& target) {
  auto parent = target.parent_path();
  return parent.empty() ? std::filesystem::path(".") : parent;
}

std::expected<void, IoError> write_file_atomic(const std::filesystem::path& target,
                                               std::string_view bytes) {
  auto replaced = replace_file(target, bytes, &create_plain_temp);
  if (!replaced) return std::unexpected(replaced.error());
  return {};
}

std::expected<void, IoError> write_private_file(const std::filesystem::path& target,
                                                std::string_view bytes) {
  auto replaced = replace_file(target, bytes, &create_private_temp);
  if (!replaced) return std::unexpected(replaced.error());
  return restrict_to_owner(replaced->get(), target);
}

bool is_temp_name(std::string_view name) {
  if (name.starts_with(kPrivatePrefix) && name.ends_with(kPrivateSuffix)) {
    name.remove_prefix(kPrivatePrefix.size());
    name.remove_suffix(kPrivateSuffix.size());
    return is_random_part(name);
  }
  return name.starts_with(kPlainPrefix) && is_random_part(name.substr(kPlainPrefix.size()));
}

std::size_t remove_stale_temps(const std::filesystem::path& folder, NameRule also) {
  const auto limit = std::chrono::system_clock::now() - kStaleAge;
  std::size_t removed = 0;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!is_temp_name(name) && !(also && also(name))) continue;
    if (!remove_if_stale(it->path(), limit)) continue;
    log::write_line("storage: removed the stale temporary file " + it->path().string());
    ++removed;
  }
  return removed;
}

}  // namespace zanvel::util::atomic_write
