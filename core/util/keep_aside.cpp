#include "core/util/keep_aside.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "core/log/log.h"

namespace zanvel::util {
namespace {

namespace fs = std::filesystem;

constexpr int kMaxCounter = 1000;

std::error_code last_error() { return std::error_code(errno, std::system_category()); }

// Renames without replacing: EEXIST when `to` exists. Where the file system cannot refuse a
// replacement in the rename itself, a hard link does the same and the old name goes after it.
std::error_code move_without_replacing(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS) return last_error();
  if (::link(from.c_str(), to.c_str()) != 0) return last_error();
  if (::unlink(from.c_str()) != 0) return last_error();
  return {};
}

// Moves `from` to the first free name of "<name>.bad-<stamp>", "<name>.bad-<stamp>-2", ...
std::expected<fs::path, IoError> move_to_stamped_name(const fs::path& from, const fs::path& file) {
  const std::string stem = file.filename().string() + bad_copy_suffix(std::chrono::system_clock::now());
  for (int counter = 1; counter <= kMaxCounter; ++counter) {
    const std::string name = counter == 1 ? stem : stem + "-" + std::to_string(counter);
    const fs::path copy = file.parent_path() / name;
    const std::error_code error = move_without_replacing(from, copy);
    if (!error) return copy;
    if (error != std::errc::file_exists) {
      return std::unexpected(error_at_path(FileStep::KeepAside, error, copy));
    }
  }
  return std::unexpected(error_at_path(FileStep::KeepAside, std::make_error_code(std::errc::file_exists),
                                      "too many kept copies exist", file));
}

std::expected<fs::path, IoError> move_to_named_copy(const fs::path& file, std::string_view copy_name) {
  const fs::path copy = file.parent_path() / copy_name;
  std::error_code error;
  if (fs::exists(fs::symlink_status(copy, error))) {
    if (auto older = move_to_stamped_name(copy, file); !older) return std::unexpected(older.error());
  }
  error = move_without_replacing(file, copy);
  if (error) return std::unexpected(error_at_path(FileStep::KeepAside, error, copy));
  return copy;
}

// Only a regular file is moved: a folder or a device in the file's place stays where it is.
std::expected<void, IoError> check_regular(const fs::path& file) {
  std::error_code error;
  const auto status = fs::symlink_status(file, error);
  if (error) return std::unexpected(error_at_path(FileStep::KeepAside, error, file));
  if (!fs::is_regular_file(status)) {
    return std::unexpected(error_at_path(FileStep::KeepAside, std::make_error_code(std::errc::invalid_argument),
                                        "not a regular file", file));
  }
  return {};
}

std::expected<fs::path, IoError> logged(std::string_view module, const fs::path& file, std::string_view reason,
                                        std::expected<fs::path, IoError> kept) {
  std::string line = std::string(module) + ": " + file.filename().string() + " did not read (" +
                     std::string(reason) + ")";
  if (kept) {
    line += "; kept as " + kept->filename().string();
  } else {
    line += " and could not be kept aside: " + kept.error().message;
  }
  log::write_line(line);
  return kept;
}

}  // namespace

std::string bad_copy_suffix(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  char stamp[32];
  const std::size_t length = std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  return ".bad-" + std::string(stamp, length);
}

std::expected<fs::path, IoError> keep_bad_file(std::string_view module, const fs::path& file,
                                               std::string_view reason) {
  auto regular = check_regular(file);
  if (!regular) return logged(module, file, reason, std::unexpected(regular.error()));
  return logged(module, file, reason, move_to_stamped_name(file, file));
}

std::expected<fs::path, IoError> keep_bad_file_as(std::string_view module, const fs::path& file,
                                                  std::string_view copy_name, std::string_view reason) {
  auto regular = check_regular(file);
  if (!regular) return logged(module, file, reason, std::unexpected(regular.error()));
  return logged(module, file, reason, move_to_named_copy(file, copy_name));
}

}  // namespace zanvel::util
