// The sign-in lock of the coding-agent program vek: a folder beside its auth.json that exactly
// one holder can create, across processes. The holder's token is the folder's modification time,
// so a holder can tell when its lock was broken as stale and taken by someone else. A guard is
// owned by one task; acquire may be called from any task on the runtime.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>

#include <boost/asio/awaitable.hpp>

#include "core/provider/provider_error.h"

namespace zanvel::provider::vek_lock {

// How long contenders wait, when a lock counts as abandoned, and how often they look again.
struct LockTiming {
  std::chrono::nanoseconds wait_limit = std::chrono::seconds(10);
  std::chrono::nanoseconds stale_after = std::chrono::seconds(10);
  std::chrono::nanoseconds poll = std::chrono::milliseconds(100);
};

// Whether acquiring first creates the lock's parent folders.
enum class ParentFolders { MustExist, Create };

// The held lock; dropping it releases the lock when it is still ours.
class VekLockGuard {
 public:
  VekLockGuard(std::filesystem::path path, std::int64_t token) : path_(std::move(path)), token_(token) {}
  VekLockGuard(VekLockGuard&& other) noexcept;
  VekLockGuard& operator=(VekLockGuard&& other) noexcept;
  VekLockGuard(const VekLockGuard&) = delete;
  VekLockGuard& operator=(const VekLockGuard&) = delete;
  ~VekLockGuard();

  const std::filesystem::path& path() const { return path_; }
  std::int64_t token() const { return token_; }

  // True while the folder still carries our token.
  bool still_held() const;

 private:
  friend void release(VekLockGuard& guard);
  std::filesystem::path path_;
  std::int64_t token_ = 0;
  bool held_ = true;
};

// The lock folder of a file: its path text followed by ".lock".
std::filesystem::path lock_path_for(const std::filesystem::path& file);

// The folder's modification time in nanoseconds since 1970, or none (unreadable, before 1970).
std::optional<std::int64_t> modification_token(const std::filesystem::path& folder);

// Waits (polling, never blocking a thread) until the lock folder is ours. Failures:
// "Could not lock vek's sign-ins." and "vek's sign-ins are busy. Try again."; with
// ParentFolders::Create, a parent that cannot be made gives "Could not save vek's sign-ins.".
boost::asio::awaitable<std::expected<VekLockGuard, ProviderError>> acquire(
    std::filesystem::path lock_path, ParentFolders parents = ParentFolders::MustExist,
    LockTiming timing = {});

// Removes the folder when it still carries the guard's token; errors are ignored. Runs once.
void release(VekLockGuard& guard);

}  // namespace zanvel::provider::vek_lock
