#include "core/provider/vek_signin/lock.h"

#include <gtest/gtest.h>

#include "core/provider/vek_signin/test_support.h"
#include "core/util/test_scratch.h"

namespace zanvel::provider::vek_lock {
namespace {

using namespace std::chrono_literals;
using provider::testing::set_age;

class VekLockTest : public ::testing::Test {
 protected:
  std::expected<VekLockGuard, ProviderError> take(LockTiming timing = {}) {
    return runtime_->block_on(acquire(lock_, ParentFolders::MustExist, timing));
  }

  std::unique_ptr<runtime::Runtime> runtime_ = provider::testing::make_runtime();
  util::testing::ScratchDir scratch_;
  std::filesystem::path lock_ = lock_path_for(scratch_ / "auth.json");
};

TEST_F(VekLockTest, HoldsUntilDropped) {
  EXPECT_EQ(lock_.filename(), "auth.json.lock");
  {
    auto guard = take();
    ASSERT_TRUE(guard.has_value());
    EXPECT_TRUE(std::filesystem::is_directory(lock_));
    EXPECT_TRUE(guard->still_held());
  }
  EXPECT_FALSE(std::filesystem::exists(lock_));
}

TEST_F(VekLockTest, MissingParentFailsAtOnce) {
  auto guard = runtime_->block_on(acquire(scratch_ / "none" / "auth.json.lock"));
  ASSERT_FALSE(guard.has_value());
  EXPECT_EQ(guard.error().message(), "Could not lock vek's sign-ins.");
}

TEST_F(VekLockTest, CreatesParentsWhenAsked) {
  auto guard = runtime_->block_on(acquire(scratch_ / "a" / "b" / "auth.json.lock", ParentFolders::Create));
  EXPECT_TRUE(guard.has_value());
}

TEST_F(VekLockTest, BreaksStaleLock) {
  std::filesystem::create_directory(lock_);
  set_age(lock_, 11s);
  auto guard = take();
  ASSERT_TRUE(guard.has_value());
  EXPECT_TRUE(guard->still_held());
}

TEST_F(VekLockTest, WaitsForLockThatBecomesStale) {
  std::filesystem::create_directory(lock_);
  set_age(lock_, 9800ms);
  EXPECT_TRUE(take({.wait_limit = 5s}).has_value());
}

TEST_F(VekLockTest, FreshAndFutureLocksMakeContendersGiveUp) {
  for (auto age : {std::chrono::nanoseconds(5s), std::chrono::nanoseconds(-60s)}) {
    std::filesystem::create_directory(lock_);
    set_age(lock_, age);
    auto guard = take({.wait_limit = 300ms});
    ASSERT_FALSE(guard.has_value());
    EXPECT_EQ(guard.error().message(), "vek's sign-ins are busy. Try again.");
    EXPECT_TRUE(std::filesystem::exists(lock_));
    std::filesystem::remove(lock_);
  }
}

TEST_F(VekLockTest, ReleaseLeavesALockTakenOverByOthers) {
  auto guard = take();
  ASSERT_TRUE(guard.has_value());
  set_age(lock_, 3s);  // someone broke it and made it anew
  EXPECT_FALSE(guard->still_held());
  release(*guard);
  EXPECT_TRUE(std::filesystem::exists(lock_));
}

}  // namespace
}  // namespace zanvel::provider::vek_lock
