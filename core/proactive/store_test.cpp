#include "core/proactive/store.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "core/util/atomic_write.h"
#include "core/util/test_scratch.h"

namespace zanvel::proactive {
namespace {

using util::testing::file_text;
using util::testing::ScratchDir;

constexpr std::string_view kReminder =
    R"({"id":"a","text":"tea","at":10,"repeat":"none","prompt":false})";

TEST(StoreData, OptionalKeysTakeTheirDefaultsOneByOne) {
  for (std::string_view text : {"{}", " {} \n", R"({"unknown":[1,{"x":2}]})"}) {
    auto data = parse_store_data(text);
    ASSERT_TRUE(data) << text;
    EXPECT_EQ(*data, StoreData{}) << text;
  }
  auto partial = parse_store_data(R"({"settings":{"morningBrief":true,"extra":1}})");
  ASSERT_TRUE(partial);
  EXPECT_TRUE(partial->settings.morning_brief);
  EXPECT_TRUE(partial->settings.nudges);
  EXPECT_EQ(partial->settings.morning_time, "08:45");
  EXPECT_EQ(partial->settings.evening_time, "16:45");

  auto reminder = parse_store_data(std::string(R"({"reminders":[)") + std::string(kReminder) + "]}");
  ASSERT_TRUE(reminder);
  ASSERT_EQ(reminder->reminders.size(), 1u);
  EXPECT_FALSE(reminder->reminders[0].every_minutes);
}

TEST(StoreData, AnyWrongPartMakesTheWholeFileUnreadable) {
  for (std::string_view text : {
           "",
           "[]",
           "{} x",
           R"({"reminders":[{"id":"a","text":"t","at":1,"repeat":"none"}]})",
           R"({"reminders":[{"id":"a","text":"t","at":1,"repeat":"none","prompt":false,"everyMinutes":1.5}]})",
           R"({"reminders":[{"id":"a","text":"t","at":1,"repeat":"none","prompt":false,"everyMinutes":9223372036854775808}]})",
           R"({"reminders":[{"id":"a","text":"t","at":"1","repeat":"none","prompt":false}]})",
           R"({"settings":{"nudges":1}})",
           R"({"settings":{},"settings":{}})",
           R"({"lastBrief":{"morning":3}})",
           R"({"history":[{"at":1,"kind":"nudge"}]})",
       }) {
    EXPECT_FALSE(parse_store_data(text)) << text;
  }
}

TEST(StoreData, WritesOneCompactLineInTheFixedKeyOrder) {
  StoreData data;
  data.reminders.push_back({"b", "say \"hi\"", 1700000000, "daily", std::nullopt, false});
  data.reminders.push_back({"a", "x", 1700000000.25, "none", 15, true});
  data.last_brief = {{"morning", "2025-01-08"}, {"evening", "2025-01-07"}};
  data.history.push_back({12, "nudge", "n"});
  EXPECT_EQ(serialize_store_data(data),
            R"({"reminders":[{"id":"b","text":"say \"hi\"","at":1700000000.0,"repeat":"daily","everyMinutes":null,"prompt":false},)"
            R"({"id":"a","text":"x","at":1700000000.25,"repeat":"none","everyMinutes":15,"prompt":true}],)"
            R"("settings":{"nudges":true,"morningBrief":false,"morningTime":"08:45","eveningWrap":false,"eveningTime":"16:45"},)"
            R"("lastBrief":{"evening":"2025-01-07","morning":"2025-01-08"},"history":[{"at":12.0,"kind":"nudge","text":"n"}]})");
  auto back = parse_store_data(serialize_store_data(data));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, data);
}

class StoreTest : public ::testing::Test {
 protected:
  std::filesystem::path file() const { return scratch_ / "proactive.json"; }
  std::shared_ptr<ProactiveStore> open() const { return std::make_shared<ProactiveStore>(scratch_.path(), file()); }

  ScratchDir scratch_;
};

TEST_F(StoreTest, RemindersSortByDueTimeKeepingFileOrderForTies) {
  scratch_.write("proactive.json",
                 R"({"reminders":[{"id":"1","text":"t","at":5,"repeat":"none","prompt":false},)"
                 R"({"id":"2","text":"t","at":5,"repeat":"none","prompt":false},)"
                 R"({"id":"3","text":"t","at":-0.0,"repeat":"none","prompt":false},)"
                 R"({"id":"4","text":"t","at":0,"repeat":"none","prompt":false}]})");
  std::vector<std::string> ids;
  for (const Reminder& reminder : open()->reminders()) ids.push_back(reminder.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"3", "4", "1", "2"}));
}

TEST_F(StoreTest, CancelRemovesOnlyTheFirstMatchAndWritesNothingWithoutOne) {
  scratch_.write("proactive.json", R"({"reminders":[)" + std::string(kReminder) + "," + std::string(kReminder) + "]}");
  const std::string before = file_text(file());
  auto store = open();
  EXPECT_FALSE(store->cancel_reminder("b"));
  EXPECT_EQ(file_text(file()), before);
  EXPECT_TRUE(store->cancel_reminder("a"));
  EXPECT_EQ(open()->reminders().size(), 1u);
}

TEST_F(StoreTest, AFileThatDoesNotReadIsKeptAsideNotOverwritten) {
  scratch_.write("proactive.json", R"({"reminders":[{"id":"a"}]})");
  auto store = open();
  EXPECT_TRUE(store->reminders().empty());
  ProactiveSettings settings;
  settings.morning_brief = true;
  ASSERT_TRUE(store->set_settings(settings));
  bool kept = false;
  for (const auto& entry : std::filesystem::directory_iterator(scratch_.path())) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("proactive.json.bad-")) kept = file_text(entry.path()) == R"({"reminders":[{"id":"a"}]})";
  }
  EXPECT_TRUE(kept);
  EXPECT_TRUE(open()->settings().morning_brief);
}

TEST_F(StoreTest, ADeletedFileLeavesAnOpenHandleItsDataAndANewOneTheDefaults) {
  auto store = open();
  ProactiveSettings settings;
  settings.nudges = false;
  ASSERT_TRUE(store->set_settings(settings));
  std::filesystem::remove(file());
  EXPECT_FALSE(store->settings().nudges);
  EXPECT_TRUE(open()->settings().nudges);
}

// A file is read again whenever it may have changed: an edit in place at the same size, one
// replaced by a rename, a file changed just after its read.
TEST_F(StoreTest, EveryChangeOfTheFileIsReadWhateverItsSize) {
  const auto reminder_file = [](char id) {
    return std::string(R"({"reminders":[{"id":")") + id + R"(","text":"t","at":5,"repeat":"none","prompt":false}]})";
  };
  const auto first_id = [](ProactiveStore& store) {
    const auto list = store.reminders();
    return list.empty() ? std::string() : list.front().id;
  };
  // Past the file's clock tick, so that its stamp is trusted from then on.
  const auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(80)); };
  scratch_.write("proactive.json", reminder_file('a'));
  auto store = open();
  EXPECT_EQ(first_id(*store), "a");
  scratch_.write("proactive.json", reminder_file('b'));  // at once, before its times settle
  EXPECT_EQ(first_id(*store), "b");
  settle();
  EXPECT_EQ(first_id(*store), "b");
  {
    std::ofstream in_place(file(), std::ios::binary | std::ios::in | std::ios::out);
    in_place << reminder_file('c');
  }
  EXPECT_EQ(first_id(*store), "c");
  settle();
  (void)util::atomic_write::write_private_file(file(), reminder_file('d'));
  EXPECT_EQ(first_id(*store), "d");
}

TEST_F(StoreTest, AFailedSaveKeepsTheDataInMemory) {
  auto store = std::make_shared<ProactiveStore>(scratch_.path(), scratch_ / "missing-folder-file" / "proactive.json");
  scratch_.write("missing-folder-file", "a file where the folder should be");
  ProactiveSettings off;
  off.nudges = false;
  EXPECT_FALSE(store->set_settings(off));
  EXPECT_TRUE(store->snapshot().settings.nudges);
  EXPECT_NE(util::testing::log_text().find("proactive: save failed: "), std::string::npos);
}

TEST(OpenStore, OneStoreAFileWhileHeld) {
  ScratchDir scratch;
  auto first = open_store(scratch.path(), scratch / "proactive.json");
  EXPECT_EQ(open_store(scratch.path(), scratch / "proactive.json"), first);
  EXPECT_NE(open_store(scratch.path(), scratch / "other.json"), first);
}

TEST(BriefDue, MorningWindowEveningFromItsTimeOncePerDay) {
  ScratchDir scratch;
  scratch.write("proactive.json",
                R"({"settings":{"morningBrief":true,"eveningWrap":true},"lastBrief":{"evening":"2025-01-07"}})");
  ProactiveStore store(scratch.path(), scratch / "proactive.json");
  struct Case {
    std::string_view kind;
    std::string_view today;
    std::string_view clock;
    bool due;
  } cases[] = {
      {"morning", "2025-01-08", "08:44", false}, {"morning", "2025-01-08", "08:45", true},
      {"morning", "2025-01-08", "11:59", true},  {"morning", "2025-01-08", "12:00", false},
      {"evening", "2025-01-08", "16:44", false}, {"evening", "2025-01-08", "23:59", true},
      {"evening", "2025-01-07", "23:59", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(store.brief_due(c.kind, c.kind == "morning", c.today, c.clock), c.due) << c.kind << " " << c.clock;
  }
}

}  // namespace
}  // namespace zanvel::proactive
