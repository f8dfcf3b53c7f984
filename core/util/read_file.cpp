#include "core/util/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <optional>

#include "core/util/unique_fd.h"

namespace zanvel::util {
namespace {

constexpr std::size_t kChunk = 64 * 1024;

IoError read_error(int error, const std::filesystem::path& path) {
  return error_at_path(FileStep::Read, std::error_code(error, std::system_category()), path);
}

struct InjectedFailure {
  std::filesystem::path path;
  int error = 0;
};

// The open a test made to fail; `armed` keeps the lock off the path of every other read.
std::atomic<bool> armed{false};
std::mutex injected_mutex;
std::optional<InjectedFailure> injected;

// The error the open of `path` is to fail with, once; 0 for none.
int take_injected_failure(const std::filesystem::path& path) {
  if (!armed.load(std::memory_order_acquire)) return 0;
  std::lock_guard lock(injected_mutex);
  if (!injected || injected->path != path.lexically_normal()) return 0;
  const int error = injected->error;
  injected.reset();
  armed.store(false, std::memory_order_release);
  return error;
}

}  // namespace

std::expected<std::optional<std::string>, IoError> read_file_if_present(const std::filesystem::path& path) {
  if (const int error = take_injected_failure(path)) return std::unexpected(read_error(error, path));
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) {
    if (errno == ENOENT) return std::nullopt;
    return std::unexpected(read_error(errno, path));
  }
  std::size_t expected = 0;
  if (struct stat info {}; ::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    expected = static_cast<std::size_t>(info.st_size);
  }
  auto bytes = read_to_end(fd.get(), expected);
  if (!bytes) return std::unexpected(read_error(bytes.error(), path));
  return std::move(*bytes);
}

// A known size is read at once and its end confirmed by a small read; a file that grew since,
// or one without a size (a pipe, a /proc file), continues in chunks.
std::expected<std::string, int> read_to_end(int fd, std::size_t expected) {
  std::string bytes;
  std::size_t chunk = expected > 0 ? expected : kChunk;
  for (;;) {
    const std::size_t used = bytes.size();
    bytes.resize(used + chunk);
    const ssize_t got = ::read(fd, bytes.data() + used, chunk);
    if (got < 0 && errno == EINTR) {
      bytes.resize(used);
      continue;
    }
    if (got < 0) return std::unexpected(errno);
    bytes.resize(used + static_cast<std::size_t>(got));
    if (got == 0) return bytes;
    if (static_cast<std::size_t>(got) == chunk && chunk != kChunk) {
      char probe[256];
      const ssize_t more = ::read(fd, probe, sizeof probe);
      if (more == 0) return bytes;
      if (more < 0 && errno != EINTR) return std::unexpected(errno);
      if (more > 0) bytes.append(probe, static_cast<std::size_t>(more));
    }
    chunk = kChunk;
  }
}

std::expected<std::string, IoError> read_whole_file(const std::filesystem::path& path) {
  auto bytes = read_file_if_present(path);
  if (!bytes) return std::unexpected(bytes.error());
  if (!*bytes) return std::unexpected(read_error(ENOENT, path));
  return std::move(**bytes);
}

}  // namespace zanvel::util

namespace zanvel::util::testing {

void fail_next_open(const std::filesystem::path& path, int error) {
  std::lock_guard lock(injected_mutex);
  injected = InjectedFailure{path.lexically_normal(), error};
  armed.store(true, std::memory_order_release);
}

}  // namespace zanvel::util::testing
