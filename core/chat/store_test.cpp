#include "core/chat/store.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/util/test_scratch.h"

namespace zanvel::chat {
namespace {

namespace fs = std::filesystem;
using util::testing::file_text;
using util::testing::names_in;


std::vector<std::string> listed_ids(const ChatStore& store) {
  std::vector<std::string> ids;
  for (const auto& row : store.list_chats()) ids.push_back(row.id);
  return ids;
}

void put(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

TEST(ChatStoreNames, NameRule) {
  const struct {
    std::string name;
    bool valid;
  } cases[] = {
      {"index.json", true}, {"a.json", true},      {"Notes.JSON", true},      {"a.b.json", true},
      {"", false},          {".json", false},      {"a.txt", false},          {"a..json", false},
      {"sub/a.json", false}, {"sub\\a.json", false}, {"C:a.json", false},     {std::string("a\0.json", 7), false},
      {"json", false},      {"a.jsonx", false},    {"..", false},             {"a.js", false},
  };
  for (const auto& c : cases) EXPECT_EQ(store::is_valid_name(c.name), c.valid) << c.name;
}

Chat chat_with(std::string id, std::string title, double updated, bool pinned = false, bool archived = false) {
  Chat chat;
  chat.id = std::move(id);
  chat.title = std::move(title);
  chat.updated = updated;
  chat.pinned = pinned;
  chat.archived = archived;
  return chat;
}

TEST(ChatStoreFiles, FirstSaveCreatesOwnerOnlyFolderDocumentAndIndex) {
  util::testing::ScratchDir home;
  ChatStore store(home / "chats");
  EXPECT_TRUE(store.list_chats().empty());
  EXPECT_FALSE(fs::exists(home / "chats"));

  Chat chat = chat_with("c1", "First", 10);
  chat.messages.push_back(new_message(ChatRole::User, "hello"));
  ASSERT_TRUE(store.save_chat(chat));

  struct stat info {};
  ASSERT_EQ(::stat((home / "chats").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(file_text(home / "chats" / "c1.json"), write_chat(chat));
  EXPECT_EQ(file_text(home / "chats" / "index.json"),
            R"({"c1":{"summary":{"id":"c1","title":"First","updated":10.0,"pinned":false,"archived":false},)"
            R"("base":null,"dirty":true}})");
  EXPECT_FALSE(fs::exists(home / "chats" / "index.json.tmp"));
}

TEST(ChatStoreFiles, SavingKeepsBaseAndSetsDirty) {
  util::testing::ScratchDir home;
  put(home / "chats" / "index.json",
      R"({"c1":{"summary":{"id":"c1","title":"Old"},"base":42.5,"dirty":false}})");
  ChatStore store(home / "chats");
  ASSERT_TRUE(store.save_chat(chat_with("c1", "New", 3)));
  const auto entry = store.index().at("c1");
  EXPECT_EQ(entry.base, 42.5);
  EXPECT_TRUE(entry.dirty);
  EXPECT_EQ(entry.summary.title, "New");
}

TEST(ChatStoreListing, PinnedFirstNewestNextArchivedHiddenTiesByIdOrder) {
  util::testing::ScratchDir home;
  ChatStore store(home / "chats");
  ASSERT_TRUE(store.save_chat(chat_with("b", "tie-b", 5)));
  ASSERT_TRUE(store.save_chat(chat_with("a", "tie-a", 5)));
  ASSERT_TRUE(store.save_chat(chat_with("new", "newest", 9)));
  ASSERT_TRUE(store.save_chat(chat_with("pin", "old pinned", 1, true)));
  ASSERT_TRUE(store.save_chat(chat_with("arch", "archived", 100, true, true)));
  std::vector<std::string> ids;
  for (const auto& row : store.list_chats()) {
    ids.push_back(row.id);
    EXPECT_FALSE(row.archived);
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"pin", "new", "a", "b"}));
}

TEST(ChatStoreFiles, IndexReloadFollowsOnlyTheExactName) {
  util::testing::ScratchDir home;
  ChatStore store(home / "chats");
  const std::string index = R"({"x":{"summary":{"id":"x"}},"x":{"summary":{"id":"x","title":"later"}}})";
  ASSERT_EQ(store.write_file("index.json", index), WriteOutcome::Applied);
  ASSERT_EQ(store.index().size(), 1u);
  EXPECT_EQ(store.index().at("x").summary.title, "later");

  ASSERT_TRUE(store.write_file("INDEX.json", R"({"y":{"summary":{"id":"y"}}})"));
  EXPECT_EQ(store.index().count("y"), 0u);

  ASSERT_TRUE(store.delete_file("index.json"));
  EXPECT_TRUE(store.index().empty());
  EXPECT_TRUE(store.delete_file("index.json"));  // already gone: no error
}

// The chat list of a user whose index was damaged (cut short, hand-edited, not UTF-8): the
// chats come back from their files in the listing order, and the next save keeps them all.
TEST(ChatStoreFiles, DamagedIndexIsKeptAsideAndRebuiltFromTheChatFiles) {
  for (std::string damaged : {std::string(R"({"old":{"summary":{"id":"old","ti)"), std::string(R"({"z":{"base":1}})"),
                              std::string(R"({"z":{"summary":{"id":"z","id":"z"}}})"), std::string("\xff\xfe{}")}) {
    const fs::path chats = fs::path(std::getenv("ZANVEL_HOME")) / "chats";
    fs::remove_all(chats);
    put(chats / "old.json", R"({"id":"old","title":"Old one","updated":1.5,"messages":[]})");
    put(chats / "pin.json", R"({"title":"Pinned","updated":0.5,"pinned":true,"messages":[{"text":"hi"}]})");
    put(chats / "gone.json", R"({"title":"Archived","updated":9,"archived":true})");
    put(chats / "page.json", R"({"title":3,"updated":"x","pinned":"true"})");
    put(chats / "notes.txt", "not a chat");
    put(chats / "broken.json", "{cut");
    put(chats / "index.json", damaged);

    ChatStore store(chats);
    EXPECT_EQ(listed_ids(store), (std::vector<std::string>{"pin", "old", "page"})) << damaged;
    const auto copies = names_in(chats, "index.json.bad-");
    ASSERT_EQ(copies.size(), 1u) << damaged;
    EXPECT_EQ(file_text(chats / *copies.begin()), damaged);
    EXPECT_EQ(store.index().at("gone").summary.archived, true);
    EXPECT_EQ(store.index().at("page").summary, (ChatSummary{"page", "", 0, false, false}));
    EXPECT_TRUE(store.index().at("old").dirty);
    EXPECT_EQ(ChatStore(chats).index(), store.index()) << "the rebuilt index was written";

    ASSERT_TRUE(store.save_chat(chat_with("new", "New", 20)));
    EXPECT_EQ(listed_ids(ChatStore(chats)), (std::vector<std::string>{"pin", "new", "old", "page"}));
    EXPECT_NE(util::testing::log_text().find("chat: index.json did not read ("), std::string::npos);
  }
}

TEST(ChatStoreFiles, IndexWrittenDamagedByThePageIsKeptAsideAndRebuilt) {
  util::testing::ScratchDir home;
  ChatStore store(home / "chats");
  ASSERT_TRUE(store.save_chat(chat_with("a", "A", 1)));
  ASSERT_TRUE(store.write_file("index.json", R"({"a":{"summary":{"id":"a"},"base":7}})"));
  ASSERT_TRUE(store.write_file("index.json", "{not json"));
  EXPECT_EQ(listed_ids(store), std::vector<std::string>{"a"});
  EXPECT_EQ(store.index().at("a").base, 7) << "a base this run knew survives";
  EXPECT_EQ(names_in(home / "chats", "index.json.bad-").size(), 1u);
}

TEST(ChatStoreFiles, OpeningRemovesStaleTemporaryFilesOfInterruptedWrites) {
  util::testing::ScratchDir home;
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (const char* name : {"index.json.tmp", "c1.json.tmp", ".tmpQ1w2E3", "notes.tmp"}) {
    put(home / "chats" / name, "left over");
    fs::last_write_time(home / "chats" / name, old);
  }
  ChatStore store(home / "chats");
  EXPECT_EQ(names_in(home / "chats"), std::set<std::string>{"notes.tmp"});
}

TEST(ChatStoreFiles, InvalidNamesAreRefusedForEveryOperation) {
  util::testing::ScratchDir home;
  ChatStore store(home / "chats");
  EXPECT_EQ(store.write_file("../x.json", "{}").error(), "invalid chat store name: ../x.json");
  EXPECT_EQ(store.delete_file("a.txt").error(), "invalid chat store name: a.txt");
  EXPECT_EQ(store::read_file_in(home / "chats", "sub/a.json").error(), "invalid chat store name: sub/a.json");
  EXPECT_FALSE(fs::exists(home / "x.json"));
}

TEST(ChatStoreFiles, LoadListsValidUtf8FilesAndPicksTheActiveChat) {
  util::testing::ScratchDir home;
  ChatStore store(home / "chats");
  ASSERT_TRUE(store.save_chat(chat_with("old", "o", 1)));
  ASSERT_TRUE(store.save_chat(chat_with("recent", "r", 2)));
  put(home / "chats" / "notes.txt", "x");
  put(home / "chats" / "bad.json", "\xff\xfe");
  put(home / "chats" / "page.json", "not even json");

  auto listing = store.load("open", false);
  std::vector<std::string> names;
  for (const auto& [name, text] : listing.files) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"index.json", "old.json", "page.json", "recent.json"}));
  EXPECT_EQ(listing.files.at("page.json"), "not even json");
  EXPECT_EQ(listing.active_chat_id, "recent");
  EXPECT_EQ(store.load("open", true).active_chat_id, "open");

  ASSERT_TRUE(store.save_chat(chat_with("old", "o", 1, false, true)));
  ASSERT_TRUE(store.save_chat(chat_with("recent", "r", 2, false, true)));
  EXPECT_EQ(store.load("open", false).active_chat_id, "open");
}

TEST(ChatStoreFiles, SequencedWritesApplyInOrderPerName) {
  util::testing::ScratchDir home;
  ChatStore store(home / "chats");
  const fs::path file = home / "chats" / "c.json";
  EXPECT_EQ(store.write_file("c.json", "v2", 2), WriteOutcome::Applied);
  EXPECT_EQ(store.write_file("c.json", "v1", 1), WriteOutcome::Stale);
  EXPECT_EQ(store.write_file("c.json", "v2 again", 2), WriteOutcome::Stale);
  EXPECT_EQ(file_text(file), "v2");
  EXPECT_EQ(store.write_file("d.json", "d1", 1), WriteOutcome::Applied);  // numbers are per name
  EXPECT_EQ(store.write_file("c.json", "plain"), WriteOutcome::Applied);   // no number: applied
  EXPECT_EQ(store.write_file("c.json", "v3", 3), WriteOutcome::Applied);
  EXPECT_EQ(file_text(file), "v3");
}

TEST(ChatStoreFiles, FailedWriteReturnsTheErrorAndDoesNotCountItsNumber) {
  util::testing::ScratchDir home;
  put(home / "chats" / "c.json" / "occupied", "");  // a folder stands where the file would go
  ChatStore store(home / "chats");
  auto failed = store.write_file("c.json", "v1", 1);
  ASSERT_FALSE(failed);
  EXPECT_FALSE(failed.error().empty());
  fs::remove_all(home / "chats" / "c.json");
  EXPECT_EQ(store.write_file("c.json", "v1", 1), WriteOutcome::Applied);
}

// The chat page writes a sent message at once and its reply as it streams; a window closed
// mid-reply sends the reply as far as it came last. A throttled write that arrives after that
// one must not take its place, and the chat reads back whole after a restart.
TEST(ChatStoreFiles, ATurnCutMidStreamKeepsTheMessageAndTheLastPartialReply) {
  util::testing::ScratchDir home;
  const std::string question = "Tell me about the sea.";
  auto page_chat = [&](std::string reply) {
    Chat chat = chat_with("cut", question, 50);
    chat.messages.push_back(new_message(ChatRole::User, question));
    if (!reply.empty()) chat.messages.push_back(new_message(ChatRole::Zanvel, std::move(reply)));
    return write_chat(chat);
  };
  auto page_index = [&] {
    ChatIndex index;
    index.emplace("cut", ChatStoreEntry{summary_of(chat_with("cut", question, 50)), std::nullopt, true});
    return write_index(index);
  };
  {
    ChatStore store(home / "chats");
    EXPECT_EQ(store.write_file("cut.json", page_chat(""), 10), WriteOutcome::Applied);
    EXPECT_EQ(store.write_file("index.json", page_index(), 11), WriteOutcome::Applied);
    EXPECT_EQ(store.write_file("cut.json", page_chat("Waves"), 12), WriteOutcome::Applied);
    EXPECT_EQ(store.write_file("cut.json", page_chat("Waves roll in and"), 14), WriteOutcome::Applied);
    EXPECT_EQ(store.write_file("cut.json", page_chat("Waves roll"), 13), WriteOutcome::Stale);
  }
  ChatStore reopened(home / "chats");
  auto listing = reopened.load("", false);
  EXPECT_EQ(listing.active_chat_id, "cut");
  ASSERT_TRUE(listing.files.contains("cut.json"));
  auto chat = read_chat(listing.files.at("cut.json"));
  ASSERT_TRUE(chat) << chat.error().message;
  ASSERT_EQ(chat->messages.size(), 2u);
  EXPECT_EQ(chat->messages[0].text, question);
  EXPECT_EQ(chat->messages[1].role, ChatRole::Zanvel);
  EXPECT_EQ(chat->messages[1].text, "Waves roll in and");
  ASSERT_EQ(reopened.list_chats().size(), 1u);
  EXPECT_EQ(reopened.list_chats().front().title, question);
}


ChatStoreEntry page_entry(const std::string& id, std::string title, double updated) {
  return ChatStoreEntry{summary_of(chat_with(id, std::move(title), updated)), 3.5, true};
}

// The page's chat writes carry their own index entries; the core's saves carry theirs. Whatever
// the order, neither side's chat leaves the index, and a page's delete takes out its entry alone.
TEST(ChatStoreIndex, PageEntriesAndCoreSavesMergePerChat) {
  util::testing::ScratchDir home;
  const fs::path folder = home / "chats";
  {
    ChatStore store(folder);
    ASSERT_TRUE(store.save_chat(chat_with("core", "From the island", 5)));
    ASSERT_EQ(store.write_file("page.json", "{}", 1, page_entry("page", "From the window", 6)), WriteOutcome::Applied);
    ASSERT_TRUE(store.save_chat(chat_with("core", "From the island again", 7)));
    EXPECT_EQ(listed_ids(store), (std::vector<std::string>{"core", "page"}));
    EXPECT_EQ(store.index().at("page").base, 3.5);
    EXPECT_EQ(store.index().at("core").summary.title, "From the island again");
  }
  ChatStore reopened(folder);
  EXPECT_EQ(listed_ids(reopened), (std::vector<std::string>{"core", "page"}));
  ASSERT_EQ(reopened.delete_file("page.json", 2), WriteOutcome::Applied);
  EXPECT_EQ(listed_ids(reopened), (std::vector<std::string>{"core"}));
  EXPECT_FALSE(fs::exists(folder / "page.json"));
  ChatStore again(folder);
  EXPECT_EQ(listed_ids(again), (std::vector<std::string>{"core"}));
}

TEST(ChatStoreIndex, AnEntryMustBelongToTheFileItCameWith) {
  util::testing::ScratchDir home;
  ChatStore store(home / "chats");
  for (const char* name : {"other.json", "index.json"}) {
    auto refused = store.write_file(name, "{}", 1, page_entry("page", "t", 1));
    ASSERT_FALSE(refused) << name;
    EXPECT_EQ(refused.error(), "index entry of page given for " + std::string(name));
  }
  EXPECT_FALSE(fs::exists(home / "chats" / "other.json"));
  EXPECT_TRUE(store.list_chats().empty());
}

// Each step: a write (with its entry) or a delete of "c.json" with its number, and what the store
// answers. The file and the entry end as the highest applied number left them.
TEST(ChatStoreSequence, DeletesCarryTheirNumberAndRefuseOlderWrites) {
  struct Step {
    bool write;
    std::int64_t seq;
    WriteOutcome outcome;
  };
  const struct {
    const char* what;
    std::vector<Step> steps;
    bool file_left;
  } cases[] = {
      {"a save overtaken by its chat's delete", {{true, 10, WriteOutcome::Applied}, {false, 12, WriteOutcome::Applied},
                                                  {true, 11, WriteOutcome::Stale}}, false},
      {"the delete applied before the older save", {{false, 12, WriteOutcome::Applied}, {true, 11, WriteOutcome::Stale}}, false},
      {"a delete older than the applied save", {{true, 12, WriteOutcome::Applied}, {false, 11, WriteOutcome::Stale}}, true},
      {"a delete of the same number", {{true, 12, WriteOutcome::Applied}, {false, 12, WriteOutcome::Stale}}, true},
      {"a newer save after the delete", {{false, 12, WriteOutcome::Applied}, {true, 13, WriteOutcome::Applied}}, true},
      {"a repeated delete", {{false, 12, WriteOutcome::Applied}, {false, 12, WriteOutcome::Stale}}, false},
  };
  for (const auto& c : cases) {
    util::testing::ScratchDir home;
    ChatStore store(home / "chats");
    for (const auto& step : c.steps) {
      auto outcome = step.write ? store.write_file("c.json", "{}", step.seq, page_entry("c", "C", 1))
                                : store.delete_file("c.json", step.seq);
      ASSERT_TRUE(outcome) << c.what << ": " << outcome.error();
      EXPECT_EQ(*outcome, step.outcome) << c.what << " at " << step.seq;
    }
    EXPECT_EQ(fs::exists(home / "chats" / "c.json"), c.file_left) << c.what;
    EXPECT_EQ(store.index().contains("c"), c.file_left) << c.what;
  }
}

// A page starts its numbers where the load put it: above every number the store has seen, also
// those of an earlier page that counted from a clock that later stepped back.
TEST(ChatStoreSequence, EachLoadHandsOutAStartAboveEveryNumberSeen) {
  util::testing::ScratchDir home;
  ChatStore store(home / "chats");
  const auto first = store.load("", false).seq;
  EXPECT_GT(first, 0);
  const std::int64_t clock_ahead = 1'800'000'000'000'000;
  ASSERT_EQ(store.write_file("c.json", "from the earlier page", clock_ahead), WriteOutcome::Applied);
  const auto second = store.load("", false).seq;
  EXPECT_GT(second, clock_ahead);
  EXPECT_EQ(store.write_file("c.json", "from the reopened page", second + 1), WriteOutcome::Applied);
  EXPECT_EQ(file_text(home / "chats" / "c.json"), "from the reopened page");
  // The earlier page's writes still on their way stay below the next page's numbers.
  ASSERT_EQ(store.write_file("d.json", "late", second + 1000), WriteOutcome::Applied);
  const auto third = store.load("", false).seq;
  EXPECT_GE(third - second, kSeqEpochStep);
  EXPECT_EQ(store.write_file("d.json", "next page", third + 1), WriteOutcome::Applied);
}

TEST(ChatStoreFiles, LoadOfNamedFilesReadsOnlyThoseThatAreThere) {
  util::testing::ScratchDir home;
  ChatStore store(home / "chats");
  ASSERT_TRUE(store.save_chat(chat_with("a", "A", 1)));
  ASSERT_TRUE(store.save_chat(chat_with("b", "B", 2)));
  auto listing = store.load("", false, std::vector<std::string>{"index.json", "b.json", "gone.json", "../x.json"});
  std::vector<std::string> names;
  for (const auto& [name, text] : listing.files) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"b.json", "index.json"}));
  EXPECT_EQ(listing.active_chat_id, "b");
}

// The window's first load: the index and the chat it opens, and no other chat file.
TEST(ChatStoreFiles, LoadWithTheActiveChatAddsOnlyThatChatsFile) {
  util::testing::ScratchDir home;
  ChatStore store(home / "chats");
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(store.save_chat(chat_with("c" + std::to_string(i), "C", i)));
  const std::vector<std::string> index_only{"index.json"};
  struct Case {
    std::string open_id;
    bool open_has_messages;
    std::vector<std::string> files;
  };
  const Case cases[] = {
      {"", false, {"c4.json", "index.json"}},          // the newest listed chat
      {"c1", true, {"c1.json", "index.json"}},         // the open chat with messages
      {"fresh", true, {"index.json"}},                 // an open chat not saved yet
  };
  for (const auto& c : cases) {
    auto listing = store.load(c.open_id, c.open_has_messages, index_only, true);
    std::vector<std::string> names;
    for (const auto& [name, text] : listing.files) names.push_back(name);
    EXPECT_EQ(names, c.files) << c.open_id;
    EXPECT_EQ(listed_ids(store).size(), 5u);
  }
  // Without names the whole folder is read, as before.
  EXPECT_EQ(store.load("", false, std::nullopt, true).files.size(), 6u);
}

}  // namespace
}  // namespace zanvel::chat
