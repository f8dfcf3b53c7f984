#include "core/settings/settings_store.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/util/test_scratch.h"

namespace zanvel::settings {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using util::testing::names_in;
using util::testing::ScratchDir;

std::string read_all(const fs::path& path) { return util::testing::file_text(path); }


void write_plain(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::shared_ptr<SettingsStore> open_with(const ScratchDir& dir, std::string_view content,
                                         OverrideMap overrides = {}) {
  write_plain(dir / "settings.json", content);
  auto store = SettingsStore::open(dir.path(), std::move(overrides));
  EXPECT_TRUE(store) << store.error().message();
  return store ? *store : nullptr;
}

TEST(SettingsOpenTest, MissingFileIsAnEmptyStoreAndTheFirstSetCreatesIt) {
  ScratchDir dir;
  auto store = SettingsStore::open(dir.path(), {});
  ASSERT_TRUE(store) << store.error().message();
  EXPECT_EQ((*store)->path(), dir / "settings.json");
  EXPECT_FALSE(fs::exists(dir / "settings.json"));
  ASSERT_TRUE((*store)->set("a", json(1)));
  EXPECT_EQ(read_all(dir / "settings.json"), "{\n  \"a\": 1\n}");
}

// What the user wrote is never replaced unseen: it is kept aside before the store starts empty.
TEST(SettingsOpenTest, NonObjectValuesAreKeptAsideAndOpenEmpty) {
  for (const char* content : {"[1, 2]", "\"text\"", "42", "null"}) {
    ScratchDir dir;
    auto store = open_with(dir, content);
    ASSERT_TRUE(store) << content;
    EXPECT_EQ(store->get_string("a"), std::nullopt);
    ASSERT_TRUE(store->set("a", json("b")));
    EXPECT_EQ(read_all(dir / "settings.json"), "{\n  \"a\": \"b\"\n}") << content;
    const auto copies = names_in(dir.path(), "settings.json.bad-");
    ASSERT_EQ(copies.size(), 1u) << content;
    EXPECT_EQ(names_in(dir.path()).size(), 2u) << content;
    EXPECT_EQ(read_all(dir / *copies.begin()), content);
    EXPECT_NE(util::testing::log_text().find("settings: settings.json did not read (not a JSON object); kept as "),
              std::string::npos);
  }
}

TEST(SettingsOpenTest, ObjectWithTrailingBlanksOpens) {
  ScratchDir dir;
  ASSERT_TRUE(open_with(dir, "{}\n   \t\n"));
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"settings.json"});
}

TEST(SettingsOpenTest, StaleTemporaryFilesGoOnceOpen) {
  ScratchDir dir;
  const auto stale = dir.write(".tmpAbC123", "{\"half\": ");
  fs::last_write_time(stale, fs::file_time_type::clock::now() - std::chrono::hours(1));
  ASSERT_TRUE(open_with(dir, "{}"));
  EXPECT_FALSE(fs::exists(stale));
}

TEST(SettingsOpenTest, BadContentIsRefusedWithTheFilePath) {
  struct Case {
    std::string content;
    std::string message_start;
  };
  const Case cases[] = {
      {"{} word", "invalid JSON in "},
      {"{\"a\": }", "invalid JSON in "},
      {"{\"a\": \"\xFF\"}", "I/O error at "},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    write_plain(dir / "settings.json", c.content);
    auto store = SettingsStore::open(dir.path(), {});
    ASSERT_FALSE(store) << c.content;
    EXPECT_TRUE(store.error().message().starts_with(
        c.message_start + (dir / "settings.json").string() + ": "))
        << store.error().message();
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"settings.json"}) << "nothing written";
    EXPECT_EQ(read_all(dir / "settings.json"), c.content);
  }
}

TEST(SettingsOpenTest, UnreadableFileIsAnIoError) {
  ScratchDir dir;
  fs::create_directory(dir / "settings.json");
  auto store = SettingsStore::open(dir.path(), {});
  ASSERT_FALSE(store);
  EXPECT_TRUE(store.error().is<home::HomeError::Io>()) << store.error().message();
}

TEST(SettingsOpenTest, RepeatedKeyKeepsTheLast) {
  ScratchDir dir;
  auto store = open_with(dir, R"({"a": "first", "a": "last"})");
  ASSERT_TRUE(store);
  EXPECT_EQ(store->get_string("a"), "last");
}

TEST(SettingsReadTest, FlagsFromStoredValues) {
  ScratchDir dir;
  auto store = open_with(dir, R"({
    "t": true, "f": false, "one": 1, "zero": 0, "two": 2, "float": 1.0, "minus": -1,
    "huge": 18446744073709551615, "yes": "yes ", "upper": " TRUE", "xmlFalse": "<false/>",
    "on": "on", "empty": "", "null": null, "list": [true], "object": {}
  })");
  ASSERT_TRUE(store);
  const std::pair<const char*, std::optional<bool>> cases[] = {
      {"t", true},           {"f", false},          {"one", true},         {"zero", false},
      {"two", std::nullopt}, {"float", std::nullopt}, {"minus", std::nullopt},
      {"huge", std::nullopt}, {"yes", true},         {"upper", true},       {"xmlFalse", false},
      {"on", std::nullopt},  {"empty", std::nullopt}, {"null", std::nullopt},
      {"list", std::nullopt}, {"object", std::nullopt}, {"missing", std::nullopt},
  };
  for (const auto& [key, flag] : cases) EXPECT_EQ(store->get_flag(key), flag) << key;
}

TEST(SettingsReadTest, NumbersAndStringsFromStoredValues) {
  ScratchDir dir;
  auto store = open_with(dir, R"({
    "int": 3, "float": 1.5, "text": " 2.5 ", "exp": "1e3", "word": "abc", "blank": "",
    "bool": true, "null": null
  })");
  ASSERT_TRUE(store);
  const std::pair<const char*, std::optional<double>> numbers[] = {
      {"int", 3.0},          {"float", 1.5},       {"text", 2.5},        {"exp", 1000.0},
      {"word", std::nullopt}, {"blank", std::nullopt}, {"bool", std::nullopt},
      {"null", std::nullopt}, {"missing", std::nullopt},
  };
  for (const auto& [key, number] : numbers) EXPECT_EQ(store->get_number(key), number) << key;
  EXPECT_EQ(store->get_string("text"), " 2.5 ");
  EXPECT_EQ(store->get_string("int"), std::nullopt);
  EXPECT_EQ(store->get_string("missing"), std::nullopt);
}

TEST(SettingsReadTest, OverridesAnswerFirstWithoutFallingThrough) {
  ScratchDir dir;
  auto store = open_with(dir, R"({"launchAtLogin": true, "n": 4, "s": "stored"})",
                         {{"launchAtLogin", "maybe"}, {"n", "x"}, {"s", ""}, {"f", " No "}});
  ASSERT_TRUE(store);
  EXPECT_EQ(store->get_flag("launchAtLogin"), std::nullopt);
  EXPECT_EQ(store->get_number("n"), std::nullopt);
  EXPECT_EQ(store->get_string("s"), "");
  EXPECT_EQ(store->get_flag("f"), false);
}

TEST(SettingsWriteTest, OverriddenKeyIsWrittenButReadsKeepTheOverride) {
  ScratchDir dir;
  auto store = open_with(dir, "{}", {{"voice", "Puck"}});
  ASSERT_TRUE(store);
  ASSERT_TRUE(store->set("voice", json("Kore")));
  EXPECT_EQ(store->get_string("voice"), "Puck");
  EXPECT_EQ(read_all(dir / "settings.json"), "{\n  \"voice\": \"Kore\"\n}");
}

TEST(SettingsWriteTest, KeysAreWrittenInByteOrderAtEveryLevel) {
  ScratchDir dir;
  auto store = open_with(dir, "{}");
  ASSERT_TRUE(store);
  ASSERT_TRUE(store->set("b", json("\xC3\xA9")));
  ASSERT_TRUE(store->set("a", json::array()));
  ASSERT_TRUE(store->set("Z", json::parse(R"({"y": 1, "X": {}})")));
  ASSERT_TRUE(store->set("gone", json(true)));
  ASSERT_TRUE(store->set("gone", std::nullopt));
  EXPECT_EQ(read_all(dir / "settings.json"),
            "{\n  \"Z\": {\n    \"X\": {},\n    \"y\": 1\n  },\n"
            "  \"a\": [],\n  \"b\": \"\xC3\xA9\"\n}");
}

TEST(SettingsWriteTest, FailedWriteKeepsTheValueInMemoryAndTheNextWriteSavesIt) {
  ScratchDir dir;
  auto store = open_with(dir, R"({"old": 1})");
  ASSERT_TRUE(store);
  // A folder with content in place of the file: the rename fails, even for the superuser.
  fs::remove(dir / "settings.json");
  fs::create_directories(dir / "settings.json" / "child");
  auto failed = store->set("voice", json("Kore"));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message().rfind("I/O error at " + (dir / "settings.json").string(), 0),
            0u)
      << failed.error().message();
  EXPECT_EQ(store->get_string("voice"), "Kore");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

  fs::remove_all(dir / "settings.json");
  ASSERT_TRUE(store->set("next", json(2)));
  EXPECT_EQ(read_all(dir / "settings.json"),
            "{\n  \"next\": 2,\n  \"old\": 1,\n  \"voice\": \"Kore\"\n}");
}

TEST(SettingsWriteTest, ReadOnlyFolderFailsTheWriteButNotTheRead) {
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser writes into read-only folders";
  ScratchDir dir;
  auto store = open_with(dir, "{}");
  ASSERT_TRUE(store);
  fs::permissions(dir.path(), fs::perms(0500));
  auto failed = store->set("voice", json("Kore"));
  fs::permissions(dir.path(), fs::perms(0700));
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().message().starts_with("I/O error at " + dir.path().string() + ": "))
      << failed.error().message();
  EXPECT_EQ(store->get_string("voice"), "Kore");
}

TEST(SettingsWriteTest, MissingFolderIsCreatedAndAFileInTheWayNamesTheFolder) {
  ScratchDir dir;
  const auto home = dir / "home";
  auto store = SettingsStore::open(home, {});
  ASSERT_TRUE(store);
  ASSERT_TRUE((*store)->set("a", json(1)));
  EXPECT_TRUE(fs::exists(home / "settings.json"));

  fs::remove_all(home);
  write_plain(home, "x");
  auto failed = (*store)->set("b", json(2));
  ASSERT_FALSE(failed);
  ASSERT_TRUE(failed.error().is<home::HomeError::Io>());
  EXPECT_EQ(std::get<home::HomeError::Io>(failed.error().value()).path, home);
}

// Every write adds a key, so each later copy holds more keys than any earlier one: the file on
// disk must always be whole, never shrink, and end with every key.
TEST(SettingsWriteTest, OverlappingWritesNeverMoveAnOlderCopyOverANewerOne) {
  ScratchDir dir;
  auto store = open_with(dir, "{}");
  ASSERT_TRUE(store);
  constexpr int kThreads = 8;
  constexpr int kRounds = 40;
  std::atomic<bool> writing{true};
  std::size_t regressions = 0;  // files seen torn or smaller than one seen before
  std::thread watcher([&] {
    std::size_t seen = 0;
    while (writing.load()) {
      const auto parsed = json::parse(read_all(dir / "settings.json"), nullptr, false);
      if (!parsed.is_object() || parsed.size() < seen) {
        ++regressions;
        continue;
      }
      seen = parsed.size();
    }
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&, t] {
      for (int r = 0; r < kRounds; ++r) {
        EXPECT_TRUE(store->set(fmt::format("k{}-{}", t, r), json(r)));
      }
    });
  }
  for (auto& writer : writers) writer.join();
  writing = false;
  watcher.join();

  EXPECT_EQ(regressions, 0u);
  EXPECT_EQ(json::parse(read_all(dir / "settings.json")).size(),
            std::size_t{kThreads * kRounds});
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace zanvel::settings
