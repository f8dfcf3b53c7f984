#include "setup/place_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <future>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "core/util/utf8.h"

namespace zanvel::installer {
namespace {

namespace fs = std::filesystem;

std::string shown(const fs::path& path) { return util::utf8_lossy(path.string()); }

int write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    if (written == 0) return EIO;
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return 0;
}

void flush_folder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Writes the temporary through `fill`, sets its mode and flushes it; removed again on failure.
template <typename Fill>
int write_temporary(const fs::path& temporary, unsigned mode, Fill fill) {
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return errno;
  int failed = fill(fd);
  if (failed == 0 && ::fchmod(fd, mode) != 0) failed = errno;
  if (failed == 0 && ::fsync(fd) != 0) failed = errno;
  if (::close(fd) != 0 && failed == 0) failed = errno;
  if (failed != 0) ::unlink(temporary.c_str());
  return failed;
}

// The kernel's own copy; false when it cannot copy between these files at all.
bool copy_in_kernel(int in, int out, int& failed) {
  for (bool first = true;; first = false) {
    const ssize_t copied = ::copy_file_range(in, nullptr, out, nullptr, std::size_t{1} << 30, 0);
    if (copied > 0) continue;
    if (copied == 0) return true;
    if (errno == EINTR) continue;
    if (first && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) return false;
    failed = errno;
    return true;
  }
}

int copy_from(const fs::path& source, int out) {
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno;
  int failed = 0;
  if (copy_in_kernel(in, out, failed)) {
    ::close(in);
    return failed;
  }
  std::array<std::uint8_t, 1 << 16> chunk{};
  for (;;) {
    const ssize_t got = ::read(in, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) failed = errno;
    if (got <= 0) break;
    failed = write_all(out, std::span(chunk.data(), static_cast<std::size_t>(got)));
    if (failed != 0) break;
  }
  ::close(in);
  return failed;
}

void flush_folder_of(const fs::path& target, FolderFlushes* later) {
  if (later != nullptr) {
    later->add(target.parent_path());
  } else {
    flush_folder(target.parent_path());
  }
}

}  // namespace

fs::path temporary_name(const fs::path& target) {
  const std::string name = target.filename().string();
  const auto dot = name.rfind('.');
  const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  return target.parent_path() / (stem + ".tmp");
}

void FolderFlushes::flush() {
  // At once: the file system commits them together instead of one after another.
  std::vector<std::jthread> flushing;
  flushing.reserve(folders_.size());
  for (const fs::path& folder : folders_) flushing.emplace_back([&folder] { flush_folder(folder); });
  flushing.clear();
  folders_.clear();
}

std::expected<void, SetupError> write_file_atomic(const fs::path& target, std::span<const std::uint8_t> bytes, unsigned mode,
                                                  FolderFlushes* later) {
  const fs::path temporary = temporary_name(target);
  if (int failed = write_temporary(temporary, mode, [&](int fd) { return write_all(fd, bytes); }); failed != 0) {
    return std::unexpected(SetupError::file_operation(fmt::format("write {}: {}", shown(temporary), errno_text(failed))));
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    const int failed = errno;
    ::unlink(temporary.c_str());
    return std::unexpected(SetupError::file_operation(fmt::format("install {}: {}", shown(target), errno_text(failed))));
  }
  flush_folder_of(target, later);
  return {};
}

UninstallerCopy::UninstallerCopy(fs::path target, const fs::path& self, fs::path source) : target_(std::move(target)) {
  if (same_path(self, target_)) return;
  const fs::path temporary = temporary_name(target_);
  written_ = std::async(std::launch::async, [temporary, source = std::move(source)] {
    return write_temporary(temporary, 0755, [&](int fd) { return copy_from(source, fd); });
  });
}

UninstallerCopy::~UninstallerCopy() {
  if (!written_.valid()) return;
  // Not placed: its temporary goes, whether or not its copy had finished.
  if (written_.get() == 0) ::unlink(temporary_name(target_).c_str());
}

std::expected<void, SetupError> UninstallerCopy::place(FolderFlushes* later) {
  if (!written_.valid()) return {};
  if (int failed = written_.get(); failed != 0) {
    return std::unexpected(SetupError::file_operation("copy uninstaller: " + errno_text(failed)));
  }
  const fs::path temporary = temporary_name(target_);
  if (::rename(temporary.c_str(), target_.c_str()) != 0) {
    const int failed = errno;
    ::unlink(temporary.c_str());
    return std::unexpected(SetupError::file_operation("install uninstaller: " + errno_text(failed)));
  }
  flush_folder_of(target_, later);
  return {};
}

std::expected<void, SetupError> install_uninstaller(const fs::path& target, const fs::path& self, const fs::path& source,
                                                    FolderFlushes* later) {
  UninstallerCopy copy(target, self, source);
  return copy.place(later);
}

bool same_path(const fs::path& a, const fs::path& b) {
  const auto canonical_text = [](const fs::path& path) {
    std::error_code error;
    const fs::path resolved = fs::canonical(path, error);
    return util::utf8_lossy((error ? path : resolved).string());
  };
  return canonical_text(a) == canonical_text(b);
}

fs::path own_program() {
  std::error_code error;
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path{} : self;
}

}  // namespace zanvel::installer
