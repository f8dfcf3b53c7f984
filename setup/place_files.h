// Placing the installed files: each written to a temporary beside its target, given its mode,
// flushed and renamed over the target, so the target never holds a half-written file.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <future>
#include <set>
#include <span>

#include "setup/setup_error.h"

namespace zanvel::installer {

// The target with its name's extension replaced by "tmp" ("zanvel" gets ".tmp" appended).
std::filesystem::path temporary_name(const std::filesystem::path& target);

// Folders whose renames are flushed together, each once, by `flush` or when dropped: flushes
// made at the same time cost the disk about one.
class FolderFlushes {
 public:
  FolderFlushes() = default;
  FolderFlushes(const FolderFlushes&) = delete;
  FolderFlushes& operator=(const FolderFlushes&) = delete;
  ~FolderFlushes() { flush(); }

  void add(const std::filesystem::path& folder) { folders_.insert(folder); }
  void flush();

 private:
  std::set<std::filesystem::path> folders_;
};

// Flushes the target's folder at once, or leaves it to `later` when one is given.
std::expected<void, SetupError> write_file_atomic(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                                                  unsigned mode, FolderFlushes* later = nullptr);

// A copy of the running setup program (read from `source`) for `target`, written to its
// temporary on a thread of its own from the start, so that it goes on while other files are
// placed; `place` waits for it and renames it over the target. Nothing when `self`, this
// program's path, already is the target. A copy never placed is removed when this goes.
class UninstallerCopy {
 public:
  UninstallerCopy(std::filesystem::path target, const std::filesystem::path& self, std::filesystem::path source);
  UninstallerCopy(const UninstallerCopy&) = delete;
  UninstallerCopy& operator=(const UninstallerCopy&) = delete;
  ~UninstallerCopy();

  std::expected<void, SetupError> place(FolderFlushes* later = nullptr);

 private:
  std::filesystem::path target_;
  std::future<int> written_;  // the temporary's write: 0 or the errno
};

// The same at once: a copy of the running setup program (read from `source`, its own image by
// default) at `target`; nothing when `self`, its path, already is the target.
std::expected<void, SetupError> install_uninstaller(const std::filesystem::path& target, const std::filesystem::path& self,
                                                    const std::filesystem::path& source = "/proc/self/exe",
                                                    FolderFlushes* later = nullptr);

// Whether both name the same file: their canonical forms (each as given when it has none)
// compared exactly.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

// The running program's own file.
std::filesystem::path own_program();

}  // namespace zanvel::installer
