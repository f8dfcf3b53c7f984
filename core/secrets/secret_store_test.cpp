#include "core/secrets/secret_store.h"

#include <sys/stat.h>

#include <chrono>
#include <fstream>

#include <gtest/gtest.h>

#include "core/util/test_scratch.h"

namespace zanvel::secrets {
namespace {

namespace fs = std::filesystem;
using util::testing::file_text;
using util::testing::log_text;
using util::testing::names_in;
using util::testing::ScratchDir;


// A backend whose reads fail until told otherwise, counting the reads.
class FailingReads : public SecretBackend {
 public:
  explicit FailingReads(std::filesystem::path folder) : files_(std::move(folder)) {}
  std::expected<std::optional<std::string>, SecretError> read(std::string_view name) override {
    ++reads;
    if (failing) return std::unexpected(SecretError::failed("secret read", "Permission denied"));
    return files_.read(name);
  }
  std::expected<void, SecretError> write(std::string_view name, std::string_view bytes) override {
    return files_.write(name, bytes);
  }
  std::expected<void, SecretError> remove(std::string_view name) override { return files_.remove(name); }
  std::expected<void, SecretError> keep_aside(std::string_view name, std::string_view bytes,
                                              std::string_view reason) override {
    return files_.keep_aside(name, bytes, reason);
  }

  bool failing = true;
  int reads = 0;

 private:
  FileBackend files_;
};

TEST(SecretStore, FreshFolderAnswersNoneAndCreatesNothing) {
  ScratchDir home;
  auto store = SecretStore::open(home.path(), StoreMode::Selftest);
  EXPECT_EQ(store->get("github-token"), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(home / "zanvel-secrets.selftest.json"));
}

TEST(SecretStore, WritesSortedCompactOwnerOnlyItem) {
  ScratchDir home;
  auto store = SecretStore::open(home.path(), StoreMode::Selftest);
  ASSERT_TRUE(store->set("google-calendar-accounts", "a@x"));
  ASSERT_TRUE(store->set("github-token", "tok\"1"));
  auto item = home / "zanvel-secrets.selftest.json";
  EXPECT_EQ(file_text(item), R"({"github-token":"tok\"1","google-calendar-accounts":"a@x"})");
  struct stat info {};
  ASSERT_EQ(::stat(item.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  auto reopened = SecretStore::open(home.path(), StoreMode::Selftest);
  EXPECT_EQ(reopened->get("github-token"), "tok\"1");
}

TEST(SecretStore, RemovingLastKeyDeletesItem) {
  ScratchDir home;
  auto store = SecretStore::open(home.path(), StoreMode::Selftest);
  ASSERT_TRUE(store->set("k", "v"));
  ASSERT_TRUE(store->set("k", ""));
  EXPECT_FALSE(std::filesystem::exists(home / "zanvel-secrets.selftest.json"));
  EXPECT_TRUE(store->set("k", ""));
  EXPECT_EQ(store->get("k"), std::nullopt);
}

TEST(SecretStore, SetListJoinsWithCommas) {
  ScratchDir home;
  auto store = SecretStore::open(home.path(), StoreMode::Selftest);
  ASSERT_TRUE(store->set_list("google-client-domains", {"a.com", "b.org"}));
  EXPECT_EQ(store->get("google-client-domains"), "a.com,b.org");
}

TEST(SecretStore, StoreReadsFreshBeforeWriting) {
  ScratchDir home;
  auto first = SecretStore::open(home.path(), StoreMode::Selftest);
  auto second = SecretStore::open(home.path(), StoreMode::Selftest);
  ASSERT_EQ(second->get("x"), std::nullopt);  // caches an empty map
  ASSERT_TRUE(first->set("a", "1"));
  ASSERT_TRUE(second->set("b", "2"));
  EXPECT_EQ(file_text(home / "zanvel-secrets.selftest.json"), R"({"a":"1","b":"2"})");
}

TEST(SecretStore, MembersOfOtherTypesAreKeptThroughAWrite) {
  ScratchDir home;
  std::ofstream(home / "zanvel-secrets.selftest.json") << R"({"a":"1","n":3,"o":{"x":[true]}})";
  auto store = SecretStore::open(home.path(), StoreMode::Selftest);
  EXPECT_EQ(store->get("a"), "1");
  EXPECT_EQ(store->get("n"), std::nullopt);
  ASSERT_TRUE(store->set("b", "2"));
  EXPECT_EQ(file_text(home / "zanvel-secrets.selftest.json"), R"({"a":"1","b":"2","n":3,"o":{"x":[true]}})");
}

// An item that does not read is an error for lookups and stores alike; its bytes move aside
// untouched, the log names the reason but no value, and the next store starts a new item.
TEST(SecretStore, ItemThatDoesNotReadIsKeptAsideAndNeverWrittenOver) {
  struct Case {
    const char* content;
    const char* reason;
  } cases[] = {
      {R"({"github-token":"tok-1","github-token":"tok-2"})", "duplicate field `github-token`"},
      {R"(["tok-1"])", "not a JSON object"},
      {R"({"github-token":"tok-1")", "EOF while parsing an object"},
      {"", "EOF while parsing"},
  };
  for (const auto& [content, reason] : cases) {
    for (bool lookup_first : {true, false}) {
      ScratchDir home;
      const fs::path item = home / "zanvel-secrets.selftest.json";
      std::ofstream(item) << content;
      auto store = SecretStore::open(home.path(), StoreMode::Selftest);
      if (lookup_first) {
        EXPECT_EQ(store->get("github-token"), std::nullopt) << content;
      }
      auto refused = store->set("other", "new-value");
      if (!lookup_first) {
        ASSERT_FALSE(refused) << content;
        EXPECT_TRUE(refused.error().message.starts_with("secret read failed: the stored item did not read ("))
            << refused.error().message;
      }
      const auto copies = names_in(home.path(), "zanvel-secrets.selftest.json.bad-");
      ASSERT_EQ(copies.size(), 1u) << content;
      const fs::path copy = home / *copies.begin();
      EXPECT_EQ(file_text(copy), content);
      const std::string log = log_text();
      EXPECT_NE(log.find("secrets: zanvel-secrets.selftest.json did not read (" + std::string(reason)), std::string::npos)
          << log;
      EXPECT_EQ(log.find("tok-1"), std::string::npos) << log;

      store->reload();
      ASSERT_TRUE(store->set("other", "new-value"));
      EXPECT_EQ(file_text(item), R"({"other":"new-value"})");
      EXPECT_EQ(file_text(copy), content);
    }
  }
}

TEST(SecretStore, UnreadableItemWithoutACachedMapIsNotWrittenOver) {
  ScratchDir home;
  FileBackend(home.path()).write("item", R"({"k":"v"})");
  auto backend = std::make_shared<FailingReads>(home.path());
  auto store = SecretStore::open_with("item", backend);
  EXPECT_FALSE(store->set("other", "x"));
  EXPECT_EQ(file_text(home / "item.json"), R"({"k":"v"})");
}

TEST(SecretStore, OpeningTheFileStoreRemovesStaleTemporaryFiles) {
  ScratchDir home;
  const auto stale = home.write(".account-Ab3dE9.tmp", R"({"github-token":"rotated-away"})");
  fs::last_write_time(stale, fs::file_time_type::clock::now() - std::chrono::hours(1));
  auto store = SecretStore::open(home.path(), StoreMode::Selftest);
  EXPECT_FALSE(fs::exists(stale));
}

TEST(SecretStore, ReadFailureLatchesUntilReload) {
  ScratchDir home;
  FileBackend(home.path()).write("item", R"({"k":"v"})");
  auto backend = std::make_shared<FailingReads>(home.path());
  auto store = SecretStore::open_with("item", backend);
  EXPECT_EQ(store->get("k"), std::nullopt);
  backend->failing = false;
  EXPECT_EQ(store->get("k"), std::nullopt);
  EXPECT_EQ(backend->reads, 1);
  store->reload();
  EXPECT_EQ(store->get("k"), "v");
}

TEST(SecretStore, FailedWriteKeepsCachedMap) {
  ScratchDir home;
  auto store = SecretStore::open(home / "folder", StoreMode::Selftest);
  ASSERT_TRUE(store->set("k", "v"));
  // A plain file where the folder was makes every later write fail.
  std::filesystem::remove_all(home / "folder");
  std::ofstream(home / "folder") << "x";
  auto result = store->set("k", "w");
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().message.starts_with("secret write failed: ")) << result.error().message;
  EXPECT_EQ(store->get("k"), "v");
}

TEST(SecretItemPath, RefusesUnsafeNames) {
  for (std::string name : {std::string(""), std::string("."), std::string(".."), std::string("a/b"),
                           std::string("a\\b"), std::string("a\0b", 3)}) {
    auto path = item_path("/tmp", name);
    ASSERT_FALSE(path) << name;
    EXPECT_EQ(path.error().message, "secret store is not available here: invalid secret item name");
  }
  EXPECT_EQ(item_path("/tmp", "zanvel-secrets").value(), "/tmp/zanvel-secrets.json");
}

}  // namespace
}  // namespace zanvel::secrets
