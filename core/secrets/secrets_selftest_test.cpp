#include "core/secrets/secrets_selftest.h"

#include <gtest/gtest.h>

#include "core/util/test_scratch.h"

namespace zanvel::secrets {
namespace {

std::string run_capturing(SecretStore& store, bool& passed) {
  ::testing::internal::CaptureStdout();
  passed = run_secrets_selftest(store);
  return ::testing::internal::GetCapturedStdout();
}

TEST(SecretsSelftest, PassesOverAStaleItemAndLeavesNoItemBehind) {
  util::testing::ScratchDir scratch;
  auto store = SecretStore::open(scratch.path(), StoreMode::Selftest);
  ASSERT_TRUE(store->set("a", "stale"));
  bool passed = false;
  EXPECT_EQ(run_capturing(*store, passed), "secrets selftest: passed\n");
  EXPECT_TRUE(passed);
  EXPECT_FALSE(std::filesystem::exists(scratch / "zanvel-secrets.selftest.json"));
}

TEST(SecretsSelftest, RefusesTheRealItemWithoutTouchingIt) {
  util::testing::ScratchDir scratch;
  auto real = SecretStore::open_with(std::string(kSharedItem), std::make_shared<FileBackend>(scratch.path()));
  ASSERT_TRUE(real->set("a", "keep"));
  bool passed = true;
  EXPECT_EQ(run_capturing(*real, passed), "secrets selftest: refusing to run on the real secrets item\n");
  EXPECT_FALSE(passed);
  real->reload();
  EXPECT_EQ(real->get("a"), "keep");
}

TEST(SecretsSelftest, AnItemThatCannotBeWrittenFailsTheWriteCheckAndIsCleared) {
  util::testing::ScratchDir scratch;
  // A file where the item's folder should be makes every write fail.
  auto store = SecretStore::open_with("zanvel-secrets.selftest",
                                      std::make_shared<FileBackend>(scratch.write("not-a-folder", "x")));
  bool passed = true;
  EXPECT_EQ(run_capturing(*store, passed), "secrets selftest: write failed\n");
  EXPECT_FALSE(passed);
}

TEST(SecretStore, ReadEntriesGoesPastTheCache) {
  util::testing::ScratchDir scratch;
  auto store = SecretStore::open(scratch.path(), StoreMode::Selftest);
  EXPECT_EQ(store->read_entries().value(), std::nullopt);
  ASSERT_TRUE(store->set("k", "v"));
  auto other = SecretStore::open(scratch.path(), StoreMode::Selftest);
  ASSERT_TRUE(other->set("j", "w"));
  EXPECT_EQ(store->get("j"), std::nullopt);
  auto entries = store->read_entries();
  ASSERT_TRUE(entries && *entries);
  EXPECT_EQ(**entries, (SecretStore::Entries{{"j", "w"}, {"k", "v"}}));
  EXPECT_EQ((*entries)->size(), 2u);
}

}  // namespace
}  // namespace zanvel::secrets
