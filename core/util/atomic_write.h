// Whole-file replacement: new content goes into a temporary file in the target's folder, is
// flushed to disk and moved over the target in one rename, then the folder is flushed, so a
// reader sees the old file or the new one and a power loss never leaves an empty file.
// Nothing here locks; two writers of one target each use their own temporary file and the last
// move wins. Safe to call from any thread.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string_view>

#include "core/util/io_error.h"
#include "core/util/unique_fd.h"

namespace zanvel::util::atomic_write {

struct PersistError;
class TempFile;

// Whether moving a temporary file into place may replace an existing target.
enum class Overwrite { Allowed, Refused };

// Flushes the file to disk, renames it to `target`, flushes the folder and returns the open
// file. With `Overwrite::Refused` the rename is renameat2 with RENAME_NOREPLACE, and a taken name
// fails with the code `std::errc::file_exists`. When the flush or the rename fails, the temporary
// file comes back with the error; when only the folder flush fails, the content is in place and
// `file` owns nothing.
std::expected<UniqueFd, PersistError> persist(TempFile file, const std::filesystem::path& target,
                                              Overwrite overwrite = Overwrite::Allowed);

// An open temporary file with its absolute path; dropping it closes and deletes the file.
class TempFile {
 public:
  TempFile(UniqueFd fd, std::filesystem::path path) : fd_(std::move(fd)), path_(std::move(path)) {}
  TempFile(TempFile&&) noexcept = default;
  TempFile& operator=(TempFile&& other) noexcept;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile();

  int fd() const { return fd_.get(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  friend std::expected<UniqueFd, PersistError> persist(TempFile file,
                                                      const std::filesystem::path& target,
                                                      Overwrite overwrite);
  void remove_now();

  UniqueFd fd_;
  std::filesystem::path path_;
};

// A failed move: the error and the temporary file (dropping it deletes it while still owned).
struct PersistError {
  IoError error;
  TempFile file;
};

inline constexpr std::size_t kRandomChars = 6;

// prefix + `random_chars` of A-Z a-z 0-9 + suffix, created new (O_EXCL) for reading and writing
// with mode 0600, and locked (flock) while it stays open so that no cleaner takes it for stale. A clash draws a new name; 65536 clashes in a row give "too many temporary
// files exist" naming the folder. A relative folder gives an absolute path under the current one.
std::expected<TempFile, IoError> create_temp(const std::filesystem::path& folder,
                                             std::string_view prefix, std::string_view suffix,
                                             std::size_t random_chars = kRandomChars);

// ".account-XXXXXX.tmp" in `folder`, owner-only before any byte is written.
std::expected<TempFile, IoError> create_private_temp(const std::filesystem::path& folder);

// Writes all bytes at the current position; errors name the temporary path.
std::expected<void, IoError> write_temp(TempFile& file, std::string_view bytes);

// Makes the folder's entries durable, so that a rename in it survives a power loss; a file
// system that cannot flush a folder (EINVAL) counts as done.
std::expected<void, IoError> sync_folder(const std::filesystem::path& folder);

// The folder a target lies in: its parent, or "." when it has none.
std::filesystem::path folder_of(const std::filesystem::path& target);

// Creates the target's folder, writes ".tmpXXXXXX" there and persists it over the target. The
// target ends with the temporary file's mode, 0600.
std::expected<void, IoError> write_file_atomic(const std::filesystem::path& target,
                                               std::string_view bytes);

// The same through ".account-XXXXXX.tmp", owner-only from creation, and the target made
// owner-only again after the move.
std::expected<void, IoError> write_private_file(const std::filesystem::path& target,
                                                std::string_view bytes);

// Whether `name` is one the writes above give their temporary files: ".tmp" or ".account-", six
// of A-Z a-z 0-9, then nothing or ".tmp" respectively.
bool is_temp_name(std::string_view name);

// Deletes the temporary files that an interrupted write left in `folder`: regular files whose
// name passes is_temp_name (or `also`, where given), that no live writer holds locked and that
// were last changed more than a few seconds ago. Each removal is logged. Returns how many went;
// a folder that cannot be listed gives 0.
using NameRule = bool (*)(std::string_view name);
std::size_t remove_stale_temps(const std::filesystem::path& folder, NameRule also = nullptr);

}  // namespace zanvel::util::atomic_write
