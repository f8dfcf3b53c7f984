#include "core/secrets/secret_store.h"

#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "core/util/test_scratch.h"

namespace zanvel::secrets {
namespace {

using util::testing::ScratchDir;

std::string read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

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
  EXPECT_EQ(read_file(item), R"({"github-token":"tok\"1","google-calendar-accounts":"a@x"})");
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
  EXPECT_EQ(read_file(home / "zanvel-secrets.selftest.json"), R"({"a":"1","b":"2"})");
}

TEST(SecretStore, ContentThatIsNotAnObjectOfStringsReadsEmpty) {
  for (std::string content : {"[1]", "{\"a\":1}", "not json", ""}) {
    ScratchDir home;
    std::ofstream(home / "zanvel-secrets.selftest.json") << content;
    auto store = SecretStore::open(home.path(), StoreMode::Selftest);
    EXPECT_EQ(store->get("a"), std::nullopt) << content;
  }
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
