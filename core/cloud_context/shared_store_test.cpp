#include "core/cloud_context/shared_store.h"

#include <atomic>
#include <optional>

#include <gtest/gtest.h>

#include "core/runtime/testing.h"
#include "core/util/test_scratch.h"

namespace zanvel::cloud_context {
namespace {

using runtime::testing::run_bounded;
using runtime::testing::settle;

class SharedStore : public runtime::testing::RuntimeFixture {
 protected:
  util::testing::ScratchDir home_;
};

boost::asio::awaitable<void> mark_when_held(SharedCloudContext& shared, std::atomic<int>& holders) {
  auto lease = co_await shared.hold();
  ++holders;
}

TEST_F(SharedStore, ASecondOperationWaitsUntilTheFirstLetsGo) {
  SharedCloudContext shared(open_cloud_context(home_.path(), nullptr, nullptr, nullptr));
  auto first = run_bounded(*runtime_, shared.hold());
  ASSERT_TRUE(first) << first.error();
  std::optional<SharedCloudContext::Lease> held(std::move(*first));
  (*held)->state = SyncState{.uid = "alice"};

  std::atomic<int> holders = 0;
  auto second = runtime::spawn(runtime_->executor(), mark_when_held(shared, holders));
  auto third = runtime::spawn(runtime_->executor(), mark_when_held(shared, holders));
  ASSERT_TRUE(settle(*runtime_));
  EXPECT_EQ(holders, 0);

  held.reset();
  ASSERT_TRUE(settle(*runtime_));
  EXPECT_EQ(holders, 2);
  auto again = run_bounded(*runtime_, shared.hold());
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)->state->uid, "alice");
}

}  // namespace
}  // namespace zanvel::cloud_context
