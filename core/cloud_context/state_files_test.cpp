#include "core/cloud_context/state_files.h"

#include <sys/stat.h>

#include <cmath>

#include <gtest/gtest.h>

#include "core/cloud_context/cloud_context.h"
#include "core/util/test_scratch.h"

namespace zanvel::cloud_context {
namespace {

using util::testing::file_text;
using util::testing::names_in;
using util::testing::ScratchDir;

TEST(SyncStateFile, OnlyADocumentWithAStringUidReads) {
  const std::vector<std::string> unreadable = {
      "", "  \n", "{}", "not json", R"({"uid": 7})", R"({"uid":"a"} x)", R"({"uid":"a","uid":"b"})",
      R"({"uid":"a","digest":3})", R"({"uid":"a","hashes":{"x":1}})", R"({"uid":"a","files":"file:"})", "[]"};
  for (const auto& text : unreadable) EXPECT_FALSE(parse_sync_state(text)) << text;

  auto bare = parse_sync_state(R"({"uid":"alice","other":true})");
  ASSERT_TRUE(bare);
  EXPECT_EQ(*bare, SyncState{.uid = "alice"});
}

TEST(SyncStateFile, WritesInFileOrderAndReadsBackTheSame) {
  const SyncState state{"alice", "sha256:ab", 1766800000.125, {{"note:b", "2"}, {"meta", "1"}}, {"file:1", "file:2"}};
  const std::string text = write_sync_state(state);
  EXPECT_EQ(text,
            "{\n  \"uid\": \"alice\",\n  \"digest\": \"sha256:ab\",\n  \"synced\": 1766800000.125,\n  \"hashes\": {\n"
            "    \"meta\": \"1\",\n    \"note:b\": \"2\"\n  },\n  \"files\": [\n    \"file:1\",\n    \"file:2\"\n  ]\n}");
  EXPECT_EQ(parse_sync_state(text), state);
  EXPECT_EQ(parse_sync_state(write_sync_state(SyncState{.uid = "bob"})), SyncState{.uid = "bob"});
  EXPECT_EQ(write_sync_state(SyncState{.uid = "b\"ob", .synced = std::nan("")}),
            "{\n  \"uid\": \"b\\\"ob\",\n  \"digest\": null,\n  \"synced\": null,\n  \"hashes\": {},\n  \"files\": []\n}");
}

TEST(FacePreferencesFile, AMissingKeyGivesTheWholeDefaultRecord) {
  ScratchDir home;
  EXPECT_EQ(read_face_preferences(home / "face-preferences.json"), FacePreferences{});
  const auto partial = home.write("face-preferences.json", R"({"avatar":"robot","color":"red","mood":"calm"})");
  EXPECT_EQ(read_face_preferences(partial), FacePreferences{});
  const auto whole = home.write("whole.json", R"({"mood":"calm","avatar":"robot","color":"red","updated":5,"x":1})");
  EXPECT_EQ(read_face_preferences(whole), (FacePreferences{"robot", "red", "calm", 5}));
  EXPECT_EQ(write_face_preferences({"robot", "red", "calm", 5.5}), R"({"avatar":"robot","color":"red","mood":"calm","updated":5.5})");
}

TEST(FacePreferencesFile, SavingKeepsAnUnreadableFileAside) {
  ScratchDir home;
  const auto path = home.write("face-preferences.json", "{broken");
  ASSERT_TRUE(save_face_preferences(path, {"robot", "red", "calm", 9}));
  EXPECT_EQ(read_face_preferences(path), (FacePreferences{"robot", "red", "calm", 9}));
  const auto kept = names_in(home.path(), "face-preferences.json.bad-");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(file_text(home / *kept.begin()), "{broken");
}

class StoreFiles : public ::testing::Test {
 protected:
  CloudContext open() { return open_cloud_context(home_.path(), nullptr, nullptr, nullptr); }
  ScratchDir home_;
};

TEST_F(StoreFiles, OpeningKeepsAnUnreadableSyncFileAsideAndStartsWithoutState) {
  home_.write("cloud-sync.json", R"({"digest":null})");
  CloudContext store = open();
  EXPECT_FALSE(store.state);
  EXPECT_FALSE(std::filesystem::exists(home_ / "cloud-sync.json"));
  ASSERT_EQ(names_in(home_.path(), "cloud-sync.json.bad-").size(), 1u);
}

TEST_F(StoreFiles, SavingWithoutStateWritesNothingAndASavedStateOpensAgain) {
  CloudContext store = open();
  ASSERT_TRUE(save_sync_state(store));
  EXPECT_FALSE(std::filesystem::exists(home_ / "cloud-sync.json"));
  store.state = SyncState{"alice", "sha256:d", 12.75, {{"meta", "f"}, {"note:a", "g"}}, {"file:1"}};
  ASSERT_TRUE(save_sync_state(store));
  EXPECT_EQ(open().state, store.state);
  // A shorter state written over a longer one leaves no tail of the old text.
  store.state = SyncState{"alice", std::nullopt, 12.75, {{"meta", "f"}}, {}};
  ASSERT_TRUE(save_sync_state(store));
  EXPECT_EQ(file_text(home_ / "cloud-sync.json"), write_sync_state(*store.state));
  EXPECT_EQ(open().state, store.state);
  // The same state saved again after the file went (or was cut short) is written again.
  for (std::string_view left : {"", "{"}) {
    std::filesystem::remove(home_ / "cloud-sync.json");
    if (!left.empty()) home_.write("cloud-sync.json", left);
    ASSERT_TRUE(save_sync_state(store));
    EXPECT_EQ(file_text(home_ / "cloud-sync.json"), write_sync_state(*store.state)) << left;
  }
}

TEST_F(StoreFiles, ANewVaultKeyIsOwnerOnlyAndDropsTheSyncState) {
  home_.write("cloud-sync.json", R"({"uid":"alice"})");
  CloudContext store = open();
  ASSERT_TRUE(store.state);
  auto key = load_or_create_vault_key(store);
  ASSERT_TRUE(key) << key.error().message();
  EXPECT_EQ(key->size(), 32u);
  EXPECT_EQ(file_text(home_ / "vault.key"), *key);
  struct stat info {};
  ASSERT_EQ(::stat((home_ / "vault.key").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600);
  EXPECT_FALSE(store.state);
  EXPECT_FALSE(std::filesystem::exists(home_ / "cloud-sync.json"));
  EXPECT_EQ(names_in(home_.path(), ".account-").size(), 0u);

  home_.write("cloud-sync.json", R"({"uid":"alice"})");
  CloudContext again = open();
  EXPECT_EQ(load_or_create_vault_key(again), *key);
  EXPECT_TRUE(again.state);
}

TEST_F(StoreFiles, AVaultKeyOfTheWrongLengthIsKeptAsideAndReplaced) {
  for (std::size_t length : {0u, 31u, 33u}) {
    ScratchDir home;
    const std::string bytes(length, 'k');
    home.write("vault.key", bytes);
    home.write("cloud-sync.json", R"({"uid":"alice"})");
    CloudContext store = open_cloud_context(home.path(), nullptr, nullptr, nullptr);
    ASSERT_TRUE(store.state);
    auto key = load_or_create_vault_key(store);
    ASSERT_TRUE(key) << key.error().message();
    EXPECT_EQ(key->size(), 32u);
    EXPECT_EQ(file_text(home / "vault.key"), *key);
    EXPECT_FALSE(store.state);
    EXPECT_FALSE(std::filesystem::exists(home / "cloud-sync.json"));
    const auto kept = names_in(home.path(), "vault.key.bad-");
    ASSERT_EQ(kept.size(), 1u) << length;
    EXPECT_EQ(file_text(home / *kept.begin()), bytes);
  }
}

TEST_F(StoreFiles, AVaultKeyThatCannotBeMovedAsideFailsAndKeepsTheSyncState) {
  std::filesystem::create_directory(home_ / "vault.key");
  home_.write("cloud-sync.json", R"({"uid":"alice"})");
  CloudContext store = open();
  auto key = load_or_create_vault_key(store);
  ASSERT_FALSE(key);
  EXPECT_TRUE(key.error().message().starts_with("cloud context I/O failed: ")) << key.error().message();
  EXPECT_TRUE(store.state);
  EXPECT_TRUE(std::filesystem::exists(home_ / "cloud-sync.json"));
}

}  // namespace
}  // namespace zanvel::cloud_context
