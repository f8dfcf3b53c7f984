// A folder made fresh for one piece of work (a self-test, a unit test) and removed with
// everything in it when dropped. Movable, not copyable; one owner, not for sharing between
// threads.
#pragma once

#include <expected>
#include <filesystem>
#include <string_view>
#include <utility>

#include "core/util/io_error.h"

namespace zanvel::util {

class ScratchFolder {
 public:
  // "<parent>/<prefix>XXXXXX", six random characters, created new with mode 0700; the path is
  // canonical (symbolic links of `parent` resolved).
  static std::expected<ScratchFolder, IoError> create(const std::filesystem::path& parent,
                                                      std::string_view prefix = ".tmp");
  // The same under the system's temporary folder.
  static std::expected<ScratchFolder, IoError> create_temporary(std::string_view prefix);

  ScratchFolder(ScratchFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  ScratchFolder& operator=(ScratchFolder&& other) noexcept;
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ~ScratchFolder();

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& child) const { return path_ / child; }

 private:
  explicit ScratchFolder(std::filesystem::path path) : path_(std::move(path)) {}
  void remove_now();

  std::filesystem::path path_;
};

}  // namespace zanvel::util
