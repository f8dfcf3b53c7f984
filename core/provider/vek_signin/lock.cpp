#include "core/provider/vek_signin/lock.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "core/runtime/clock.h"
#include "core/runtime/timer.h"

namespace zanvel::provider::vek_lock {
namespace {

constexpr std::string_view kCouldNotLock = "Could not lock vek's sign-ins.";
constexpr std::string_view kBusy = "vek's sign-ins are busy. Try again.";
constexpr std::string_view kCouldNotSave = "Could not save vek's sign-ins.";

std::int64_t wall_clock_nanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// True when an existing lock folder is old enough to break; a time in the future never is.
bool is_stale(const std::filesystem::path& lock_path, const LockTiming& timing) {
  const auto token = modification_token(lock_path);
  if (!token) return false;
  const std::int64_t now = wall_clock_nanoseconds();
  return now >= *token && now - *token > timing.stale_after.count();
}

enum class Attempt { Created, Exists, Failed };

Attempt try_create(const std::filesystem::path& lock_path) {
  if (::mkdir(lock_path.c_str(), 0700) == 0) return Attempt::Created;
  return errno == EEXIST ? Attempt::Exists : Attempt::Failed;
}

}  // namespace

VekLockGuard::VekLockGuard(VekLockGuard&& other) noexcept
    : path_(std::move(other.path_)), token_(other.token_), held_(other.held_) {
  other.held_ = false;
}

VekLockGuard& VekLockGuard::operator=(VekLockGuard&& other) noexcept {
  if (this != &other) {
    release(*this);
    path_ = std::move(other.path_);
    token_ = other.token_;
    held_ = other.held_;
    other.held_ = false;
  }
  return *this;
}

VekLockGuard::~VekLockGuard() { release(*this); }

bool VekLockGuard::still_held() const {
  const auto token = modification_token(path_);
  return held_ && token && *token == token_;
}

std::filesystem::path lock_path_for(const std::filesystem::path& file) {
  return std::filesystem::path(file.native() + ".lock");
}

std::optional<std::int64_t> modification_token(const std::filesystem::path& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0 || info.st_mtim.tv_sec < 0) return std::nullopt;
  return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
}

boost::asio::awaitable<std::expected<VekLockGuard, ProviderError>> acquire(
    std::filesystem::path lock_path, ParentFolders parents, LockTiming timing) {
  if (parents == ParentFolders::Create) {
    std::error_code error;
    std::filesystem::create_directories(lock_path.parent_path(), error);
    if (error) co_return std::unexpected(failed(kCouldNotSave));
  }
  const auto deadline = runtime::now() + timing.wait_limit;
  for (;;) {
    const Attempt attempt = try_create(lock_path);
    if (attempt == Attempt::Created) {
      const auto token = modification_token(lock_path);
      if (!token) co_return std::unexpected(failed(kCouldNotLock));
      co_return VekLockGuard(std::move(lock_path), *token);
    }
    if (attempt == Attempt::Failed) co_return std::unexpected(failed(kCouldNotLock));
    if (is_stale(lock_path, timing)) {
      std::error_code error;
      if (std::filesystem::remove(lock_path, error) && !error) continue;
    }
    if (runtime::now() >= deadline) co_return std::unexpected(failed(kBusy));
    co_await runtime::sleep_for(timing.poll);
  }
}

void release(VekLockGuard& guard) {
  if (!guard.held_) return;
  guard.held_ = false;
  const auto token = modification_token(guard.path_);
  if (!token || *token != guard.token_) return;
  std::error_code ignored;
  std::filesystem::remove(guard.path_, ignored);
}

}  // namespace zanvel::provider::vek_lock
