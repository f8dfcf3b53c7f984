// The cloud context client against the test context service on loopback: the first sync
// registers the vault key and seeds the ids, later syncs send only what changed, and the inbox,
// files, face preferences, tokens, the conflict repeat and erase behave as the service sees them.
#include <fstream>

#include <gtest/gtest.h>

#include <boost/url/parse.hpp>

#include "cloud/testing/sealed_runtime_fixture.h"
#include "cloud/testing/context_routes.h"
#include "cloud/testing/context_service.h"
#include "core/account/account_test_support.h"
#include "core/cloud_context/cloud_context.h"
#include "core/cloud_context/records.h"
#include "core/json/reader.h"
#include "core/memory/note.h"
#include "core/memory/repo.h"
#include "core/runtime/testing.h"
#include "core/util/crypto.h"
#include "core/util/test_scratch.h"

namespace zanvel::cloud::testing {
namespace {

using cloud_context::CloudContext;
using runtime::testing::run_bounded;
using util::testing::file_text;

constexpr std::string_view kUid = "selftestuid";

class CloudContextSync : public SealedRuntimeFixture {
 protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    auto started = start_context_service(runtime_->executor(), std::string(kUid));
    ASSERT_TRUE(started) << started.error();
    running_ = std::move(*started);
    const std::string base = running_.base_url + "/";
    SealedService sealed{boost::urls::url(boost::urls::parse_absolute_uri(base).value()), std::nullopt,
                         {std::string(kContextImageDigest)}};
    auto key_set = boost::urls::url(boost::urls::parse_absolute_uri(running_.base_url + "/test/jwks").value());
    auto client = SealedClient::create({std::move(sealed)}, key_set, TrustAnchors::system().value()).value();
    const settings::OverrideMap overrides = {{"contextURL", base},
                                             {"contextTestIdentity", "test:" + std::string(kUid) + ":user@example.org"}};
    auto account = account::testing::make_service(
        *runtime_,
        {.home = home_.path(), .settings = overrides, .attested_bases = {base}, .test_mode = account::TestMode::On, .sealed = client},
        std::make_shared<account::ManualClock>(account::testing::kStart));
    memory_ = memory::repo::open_memory_store(home_.path());
    store_ = std::make_unique<CloudContext>(cloud_context::open_cloud_context(
        home_.path(), settings::SettingsStore::open(home_.path(), overrides).value(), std::move(account), memory_));
  }

  std::expected<void, cloud_context::CloudContextError> sync() { return run_bounded(*runtime_, store_->sync()).value(); }

  TestContextStore& service() { return running_.service->store; }
  std::string vault_key() { return file_text(home_ / "vault.key"); }
  // The plaintext of a record the service holds, or "" when it does not open.
  std::string record(const std::string& id) {
    auto found = service().records.find(id);
    if (found == service().records.end()) return {};
    return cloud_context::open_record(vault_key(), found->second, cloud_context::associated_text(kUid, id)).value_or("");
  }
  std::string note_record_id(std::string_view note_id) { return "note:" + util::sha256_hex(note_id).substr(0, 32); }
  void push_call(const nlohmann::json& call) {
    std::lock_guard lock(running_.service->mutex);
    service().push_inbox(call, kUid);
  }

  util::testing::ScratchDir home_;
  RunningContextService running_;
  std::shared_ptr<memory::MemoryStore> memory_;
  std::unique_ptr<CloudContext> store_;
};

TEST_F(CloudContextSync, TheFirstSyncRegistersTheKeySeedsTheIdsAndUploadsEveryRecord) {
  ASSERT_TRUE(memory::store::remember(*memory_, "fact", "the sky is blue", std::string_view("Sky"), false));
  const std::string note_id = memory::store::list_items(*memory_).at(0).id;
  {
    std::lock_guard lock(running_.service->mutex);
    service().records = {{"note:stale", "x"}, {"meta", "y"}};
    service().chats["c1"] = nlohmann::json{{"title", "kept"}};
  }

  auto synced = sync();
  ASSERT_TRUE(synced) << synced.error().message();

  EXPECT_EQ(service().vault_key, vault_key());
  EXPECT_FALSE(service().records.contains("note:stale"));
  EXPECT_TRUE(service().chats.contains("c1"));
  EXPECT_TRUE(record("meta").starts_with(R"({"sync":)"));
  EXPECT_EQ(record("core"), R"({"text":""})");
  auto note = json::parse_ordered(record(note_record_id(note_id)));
  ASSERT_TRUE(note) << record(note_record_id(note_id));
  EXPECT_EQ((*note)["title"], "Sky");
  EXPECT_EQ((*note)["text"], "the sky is blue");

  auto state = cloud_context::parse_sync_state(file_text(home_ / "cloud-sync.json"));
  ASSERT_TRUE(state);
  EXPECT_EQ(state->uid, kUid);
  EXPECT_EQ(state->digest, std::string(kContextImageDigest));
  EXPECT_TRUE(state->synced);
  EXPECT_FALSE(state->hashes.contains("note:stale"));
  EXPECT_EQ(state->hashes.size(), 3u);
}

TEST_F(CloudContextSync, ALaterSyncSendsOnlyWhatChanged) {
  ASSERT_TRUE(memory::store::remember(*memory_, "fact", "first note", std::nullopt, false));
  ASSERT_TRUE(sync());
  const std::string note_id = memory::store::list_items(*memory_).at(0).id;
  {
    std::lock_guard lock(running_.service->mutex);
    service().records["core"] = "untouched";
  }
  const std::string meta_before = service().records["meta"];
  ASSERT_TRUE(sync());
  EXPECT_EQ(service().records["core"], "untouched");
  EXPECT_NE(service().records["meta"], meta_before);
  EXPECT_TRUE(service().records.contains(note_record_id(note_id)));

  std::filesystem::remove(memory_->root() / note_id);
  memory_ = memory::repo::open_memory_store(home_.path());
  store_->memory = memory_;
  ASSERT_TRUE(sync());
  EXPECT_FALSE(service().records.contains(note_record_id(note_id)));
  EXPECT_FALSE(store_->state->hashes.contains(note_record_id(note_id)));
}

TEST_F(CloudContextSync, ANoteEditedBetweenSyncsIsSentAgainUnderItsId) {
  ASSERT_TRUE(memory::store::remember(*memory_, "fact", "first text", "First", false));
  ASSERT_TRUE(memory::store::remember(*memory_, "fact", "second text", "Second", false));
  ASSERT_TRUE(sync());
  auto notes = memory::store::list_items(*memory_);
  ASSERT_EQ(notes.size(), 2u);
  const memory::MemoryEntry edited = notes.at(0), untouched = notes.at(1);
  const std::string untouched_sealed = service().records[note_record_id(untouched.id)];

  std::ofstream(memory_->root() / edited.id) << memory::store::render_note(edited.kind, "Renamed", edited.updated, edited.text, {});
  memory_ = memory::repo::open_memory_store(home_.path());
  store_->memory = memory_;
  ASSERT_TRUE(sync());
  auto sent = json::parse_ordered(record(note_record_id(edited.id)));
  ASSERT_TRUE(sent) << record(note_record_id(edited.id));
  EXPECT_EQ((*sent)["title"], "Renamed");
  EXPECT_EQ((*sent)["text"], edited.text);
  EXPECT_EQ(store_->state->hashes[note_record_id(edited.id)], util::sha256_hex(record(note_record_id(edited.id))));
  EXPECT_EQ(service().records[note_record_id(untouched.id)], untouched_sealed);
}

TEST_F(CloudContextSync, InboxCallsReachMemoryAndTheTaskHandler) {
  ASSERT_TRUE(sync());
  std::string task;
  store_->set_task_handler([&task](std::string_view text) {
    task = text;
    return false;
  });
  push_call({{"tool", "zanvel_task"}, {"text", "water the plants"}});
  push_call({{"tool", "zanvel_remember"}, {"text", "likes tea"}, {"kind", "person"}, {"title", "Tea"}});
  push_call({{"tool", "zanvel_remember"}, {"text", "a saved link"}, {"collection", nullptr}});
  {
    std::lock_guard lock(running_.service->mutex);
    auto foreign = cloud_context::seal_record(vault_key(), R"({"tool":"zanvel_task","text":"x"})", "someoneelse|inbox:99");
    service().inbox.push_back({"inbox:99", foreign.value()});
  }

  ASSERT_TRUE(sync());
  EXPECT_EQ(task, "water the plants");
  std::map<std::string, std::string> kinds;
  for (const auto& note : memory::store::list_items(*memory_)) kinds[note.text] = note.kind;
  EXPECT_EQ(kinds["likes tea"], "person");
  EXPECT_EQ(kinds["a saved link"], "saved");
  EXPECT_TRUE(service().inbox.empty());
  EXPECT_NE(util::testing::log_text().find("cloud context: could not open inbox item inbox:99"), std::string::npos);
}

TEST_F(CloudContextSync, FilesTravelByContentBothWays) {
  ASSERT_TRUE(sync());
  const std::string png = "\x89PNG\r\n\x1a\nimage";
  const std::string reference = "file:" + util::sha256_hex(png);
  {
    std::lock_guard lock(running_.service->mutex);
    service().files[reference] = png;
  }
  push_call({{"tool", "zanvel_remember"}, {"text", "see picture"}, {"file", reference}});
  std::string upper = reference;
  std::transform(upper.begin() + 5, upper.end(), upper.begin() + 5, [](char c) { return static_cast<char>(std::toupper(c)); });
  push_call({{"tool", "zanvel_remember"}, {"text", "shouting reference"}, {"file", upper}});
  home_.write("memory/files/a.txt", "same");
  home_.write("memory/files/b.txt", "same");

  ASSERT_TRUE(sync());
  const std::string digits = reference.substr(5);
  EXPECT_EQ(file_text(memory_->root() / "files" / (digits + ".png")), png);
  EXPECT_EQ(service().files["file:" + util::sha256_hex("same")], "same");
  EXPECT_NE(util::testing::log_text().find("cloud context: " + upper + " did not match its hash"), std::string::npos);
  bool saved = false;
  for (const auto& note : memory::store::list_items(*memory_)) saved = saved || note.text == "shouting reference";
  EXPECT_TRUE(saved);
  auto state = cloud_context::parse_sync_state(file_text(home_ / "cloud-sync.json"));
  ASSERT_TRUE(state);
  std::vector<std::string> expected = {reference, "file:" + util::sha256_hex("same")};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(state->files, expected);
}

TEST_F(CloudContextSync, TheNewerFacePreferencesWin) {
  ASSERT_TRUE(sync());
  auto first = cloud_context::read_face_preferences(home_ / "face-preferences.json");
  EXPECT_EQ(first.avatar, "classic");
  EXPECT_GT(first.updated, 0);
  EXPECT_EQ(service().preferences.value()["updated"], first.updated);

  {
    std::lock_guard lock(running_.service->mutex);
    service().preferences = nlohmann::json{{"avatar", "robot"}, {"color", "red"}, {"mood", "calm"}, {"updated", first.updated + 10}};
  }
  ASSERT_TRUE(sync());
  EXPECT_EQ(cloud_context::read_face_preferences(home_ / "face-preferences.json").avatar, "robot");

  ASSERT_TRUE(cloud_context::save_face_preferences(home_ / "face-preferences.json", {"cat", "blue", "sad", first.updated + 20}));
  ASSERT_TRUE(sync());
  EXPECT_EQ(service().preferences.value()["avatar"], "cat");
}

TEST_F(CloudContextSync, AConflictRegistersTheKeyAgainOnce) {
  ASSERT_TRUE(sync());
  {
    std::lock_guard lock(running_.service->mutex);
    service() = TestContextStore{};
  }
  ASSERT_TRUE(sync());
  EXPECT_EQ(service().vault_key, vault_key());
  EXPECT_TRUE(service().records.contains("meta"));
}

TEST_F(CloudContextSync, TokensLetAnAgentRecallAndOnlyWriteTokensRemember) {
  ASSERT_TRUE(memory::store::remember(*memory_, "fact", "Violet Umbrella stands by the door", std::nullopt, false));
  ASSERT_TRUE(sync());
  auto reader = run_bounded(*runtime_, store_->create_token("reader", false)).value();
  auto writer = run_bounded(*runtime_, store_->create_token("writer", true)).value();
  ASSERT_TRUE(reader && writer);
  EXPECT_EQ(*reader, "zvt_test_1");

  const std::string recall = R"({"params":{"name":"zanvel_recall","arguments":{"query":"violet  UMBRELLA"}}})";
  const std::string remember = R"({"params":{"name":"zanvel_remember","arguments":{"text":"from an agent"}}})";
  auto answer = selftest_routes::route(*running_.service, "POST", "/mcp", "Bearer " + *reader, recall);
  EXPECT_NE(answer.body.find("Violet Umbrella"), std::string::npos) << answer.body;
  EXPECT_EQ(selftest_routes::route(*running_.service, "POST", "/mcp", "Bearer " + *reader, remember).status, "403 Forbidden");
  EXPECT_EQ(selftest_routes::route(*running_.service, "POST", "/mcp", "bearer " + *writer, remember).status, "401 Unauthorized");
  EXPECT_EQ(selftest_routes::route(*running_.service, "POST", "/mcp", "Bearer " + *writer, remember).status, "200 OK");

  ASSERT_TRUE(sync());
  bool arrived = false;
  for (const auto& note : memory::store::list_items(*memory_)) arrived = arrived || (note.text == "from an agent" && note.kind == "fact");
  EXPECT_TRUE(arrived);
}

TEST_F(CloudContextSync, EraseEmptiesTheServiceAndTheDevice) {
  ASSERT_TRUE(sync());
  auto erased = run_bounded(*runtime_, store_->erase()).value();
  ASSERT_TRUE(erased) << erased.error().message();
  EXPECT_FALSE(service().vault_key);
  EXPECT_FALSE(std::filesystem::exists(home_ / "vault.key"));
  EXPECT_FALSE(std::filesystem::exists(home_ / "cloud-sync.json"));
  EXPECT_FALSE(store_->state);
  EXPECT_TRUE(std::filesystem::exists(home_ / "face-preferences.json"));
}

TEST_F(CloudContextSync, AFailedEraseChangesNothingOnTheDevice) {
  ASSERT_TRUE(sync());
  running_.server->stop();
  auto erased = run_bounded(*runtime_, store_->erase()).value();
  ASSERT_FALSE(erased);
  EXPECT_TRUE(erased.error().message().starts_with("cloud context account error: ")) << erased.error().message();
  EXPECT_TRUE(std::filesystem::exists(home_ / "vault.key"));
  EXPECT_TRUE(std::filesystem::exists(home_ / "cloud-sync.json"));
  EXPECT_TRUE(store_->state);
}

}  // namespace
}  // namespace zanvel::cloud::testing
