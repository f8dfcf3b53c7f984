#include "core/meeting/notes.h"

#include <pthread.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>

#include "core/agent/agent_doubles_for_tests.h"
#include "core/chat/memory_repo.h"
#include "core/meeting/meeting_doubles_for_tests.h"
#include "core/meeting/selftest_stubs.h"
#include "core/util/test_scratch.h"

namespace zanvel::meeting {
namespace {

MeetingSegment me(std::string text, double start, double end) {
  return {std::move(text), "", start, end, MeetingTrack::Me};
}
MeetingSegment them(std::string text, double start, double end) {
  return {std::move(text), "", start, end, MeetingTrack::Others};
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A London clock for the date texts, the zone restored afterwards.
class LondonTime {
 public:
  LondonTime() {
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
    setenv("TZ", "Europe/London", 1);
  }
  ~LondonTime() {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
  }

 private:
  std::optional<std::string> saved_;
};

// Counts its calls; answers the turns it was made with, or an error.
class CountingSplitter final : public VoiceSplitter {
 public:
  explicit CountingSplitter(std::expected<std::vector<SpeakerTurn>, std::string> turns) : turns_(std::move(turns)) {}
  std::expected<std::vector<SpeakerTurn>, std::string> split(const std::filesystem::path& path) override {
    paths.push_back(path);
    return turns_;
  }
  std::vector<std::filesystem::path> paths;

 private:
  std::expected<std::vector<SpeakerTurn>, std::string> turns_;
};

// Keeps the prompt it was sent and answers a fixed outcome.
class RecordingModel final : public NotesModel {
 public:
  explicit RecordingModel(std::expected<nlohmann::json, std::string> reply) : reply_(std::move(reply)) {}
  boost::asio::awaitable<std::expected<nlohmann::json, std::string>> complete_json(std::string system, std::string user,
                                                                                   std::chrono::seconds,
                                                                                   float) override {
    systems.push_back(std::move(system));
    users.push_back(std::move(user));
    co_return reply_;
  }
  std::vector<std::string> systems;
  std::vector<std::string> users;

 private:
  std::expected<nlohmann::json, std::string> reply_;
};

// The repository memory, noting the thread each note is saved on.
class ThreadNotingMemory final : public chat::MemoryStore {
 public:
  explicit ThreadNotingMemory(chat::MemoryStore& inner) : inner_(inner) {}
  bool remember(std::string_view kind, std::string_view text, std::optional<std::string> title,
                chat::MemoryShelf shelf) override {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    saved_on.emplace_back(name);
    return inner_.remember(kind, text, std::move(title), shelf);
  }
  std::string read_core() override { return inner_.read_core(); }
  std::vector<std::string> recent_sessions(std::size_t count) override { return inner_.recent_sessions(count); }
  std::vector<chat::MemoryItem> list_items() override { return inner_.list_items(); }
  std::string recalled_memory_block(std::string_view text, std::set<std::string>& recalled, std::size_t max_notes,
                                    chat::LinkedNotes linked) override {
    return inner_.recalled_memory_block(text, recalled, max_notes, linked);
  }
  nlohmann::json recall_activity(const std::filesystem::path& home, std::string_view query, std::string_view scope,
                                 std::int64_t days) override {
    return inner_.recall_activity(home, query, scope, days);
  }
  boost::asio::awaitable<void> extract_exchange(std::shared_ptr<chat::PassModel> model, std::string user_text,
                                                std::string reply_text, std::vector<std::string> actions) override {
    return inner_.extract_exchange(std::move(model), std::move(user_text), std::move(reply_text), std::move(actions));
  }
  boost::asio::awaitable<void> consolidate_session(std::shared_ptr<chat::PassModel> model,
                                                   std::string transcript) override {
    return inner_.consolidate_session(std::move(model), std::move(transcript));
  }
  std::vector<std::string> saved_on;

 private:
  chat::MemoryStore& inner_;
};

TEST(MeetingNotes, MySegmentsThatRepeatTheOtherSideCloseByAreDropped) {
  struct Case {
    const char* name;
    MeetingSegment mine;
    bool kept;
  };
  const MeetingSegment theirs = them("Let us move the launch to March.", 10.0, 12.0);
  for (const Case& c : std::vector<Case>{
           {"the same words at the same time", me("let us move the launch to march", 10.2, 12.1), false},
           {"the same words within 1.5 s before", me("Let us move the launch to March.", 7.0, 8.6), false},
           {"the same words 2 s after", me("Let us move the launch to March.", 14.0, 16.0), true},
           {"the same words 2 s before", me("Let us move the launch to March.", 5.0, 8.0), true},
           {"other words at the same time", me("I will update the budget sheet.", 10.0, 12.0), true},
       }) {
    auto kept = notes::drop_echoes({theirs, c.mine});
    EXPECT_EQ(kept.size(), c.kept ? 2u : 1u) << c.name;
    EXPECT_EQ(kept.front(), theirs) << c.name;
  }
}

TEST(MeetingNotes, DurationRoundsToWholeMinutesOfAtLeastOne) {
  struct Case {
    double end;
    std::uint64_t minutes;
  };
  for (const Case& c : std::vector<Case>{{12.8, 1}, {89.0, 1}, {90.0, 2}, {3725.4, 62}, {0.0, 1}}) {
    EXPECT_EQ(notes::duration_minutes({me("a", 0, c.end)}), c.minutes) << c.end;
  }
  EXPECT_EQ(notes::duration_minutes({}), 1u);
  EXPECT_EQ(notes::duration_minutes({me("a", 0, std::nan("")), me("b", 0, 150)}), 3u);
}

TEST(MeetingNotes, TranscriptLinesCarryMinutesAndSecondsOfTheStart) {
  auto a = them("Hello.", 3725.4, 3727);
  a.label = "Anna";
  auto b = me("Hi.", 5.9, 7);
  b.label = "Me";
  auto c = me("Early.", -3, 1);
  c.label = "Me";
  EXPECT_EQ(notes::render_transcript({a, b, c}), "[62:05] Anna: Hello.\n[00:05] Me: Hi.\n[00:00] Me: Early.");
  EXPECT_EQ(notes::render_transcript({}), "");
  auto long_call = me("Late.", 6001, 6002);
  long_call.label = "Me";
  EXPECT_EQ(notes::render_transcript({long_call}), "[100:01] Me: Late.");
}

TEST(MeetingNotes, ActionItemsNeedATaskAndTakeOwnerAndDueWhenGiven) {
  struct Case {
    nlohmann::json item;
    std::optional<std::string> text;
  };
  for (const Case& c : std::vector<Case>{
           {{{"owner", "Me"}, {"task", "Update the budget sheet"}, {"due", "tomorrow"}},
            "Me: Update the budget sheet (tomorrow)"},
           {{{"task", "Send the plan"}}, "Send the plan"},
           {{{"owner", ""}, {"task", " Send "}, {"due", ""}}, " Send "},
           {{{"owner", "Bob"}, {"task", ""}}, std::nullopt},
           {{{"owner", "Bob"}, {"task", 3}}, std::nullopt},
           {"Send the plan", std::nullopt},
       }) {
    EXPECT_EQ(notes::action_item_text(c.item), c.text) << c.item.dump();
  }
  EXPECT_EQ(notes::bullet_list({}), "- none\n");
  EXPECT_EQ(notes::bullet_list({"a", "b"}), "- a\n- b\n");
}

TEST(MeetingNotes, TheMeetingNameIsTheFolderNameElseCall) {
  EXPECT_EQ(notes::meeting_name("/home/u/meetings/launch"), "launch");
  EXPECT_EQ(notes::meeting_name("/home/u/meetings/"), "call");
  EXPECT_EQ(notes::meeting_name("/"), "call");
  EXPECT_EQ(notes::meeting_name("/home/u/meetings/\xff"), "call");
}

TEST(MeetingNotes, LocalTimeTextsReadTheLocalZone) {
  LondonTime london;
  // 2025-03-05 14:30:59 UTC is GMT in London; 2025-07-05 14:30 UTC is 15:30 BST.
  EXPECT_EQ(notes::local_time_text(1741185059.9, "%-d %b %H:%M"), "5 Mar 14:30");
  EXPECT_EQ(notes::local_time_text(1751725800, "%-d %b %Y %H:%M"), "5 Jul 2025 15:30");
  EXPECT_EQ(notes::local_time_text(1742308200, "%-d %b %H:%M"), "18 Mar 14:30");
  EXPECT_EQ(notes::local_time_text(std::nan(""), "%Y"), "1970");
  EXPECT_EQ(notes::local_time_text(1e300, "%-d %b %H:%M"), "");
}

class WriteNotesTest : public ::testing::Test {
 protected:
  std::string write(std::vector<MeetingSegment> segments, VoiceSplitter& splitter, NotesModel& model,
                    chat::MemoryStore& memory, std::optional<std::string> calendar = std::nullopt) {
    return runtime_->block_on(
        notes::write_notes(*runtime_, folder_, std::move(segments), splitter, model, memory, kStart, std::move(calendar)));
  }
  std::string note() const { return read_text(folder_ / "transcript.md"); }

  static constexpr double kStart = 1741185000;  // 5 Mar 2025 14:30 in London
  LondonTime london_;
  util::testing::ScratchDir home_;
  std::filesystem::path folder_ = home_ / "meetings/launch";
  std::unique_ptr<runtime::Runtime> runtime_ = testing::test_runtime();
  std::shared_ptr<chat::RepoMemoryStore> memory_ = chat::open_repo_memory(home_.path());
};

TEST_F(WriteNotesTest, ACallWithoutSpeechWritesNothing) {
  CountingSplitter splitter(std::vector<SpeakerTurn>{});
  RecordingModel model(nlohmann::json::object());
  EXPECT_EQ(write({}, splitter, model, *memory_),
            "That call had no speech I could make out. The audio is in meetings/launch.");
  EXPECT_TRUE(splitter.paths.empty());
  EXPECT_TRUE(model.users.empty());
  EXPECT_FALSE(std::filesystem::exists(folder_ / "transcript.md"));
  EXPECT_TRUE(memory_->list_items().empty());
}

TEST_F(WriteNotesTest, TheNamedReplyBecomesTheNoteAndTheMemoryItem) {
  std::filesystem::create_directories(folder_);
  CountingSplitter splitter(std::vector<SpeakerTurn>{{"a", 0, 1.2}, {"b", 4.4, 5.6}, {"a", 6.6, 7.8}});
  selftest_stubs::CannedNotesModel model({{"title", "Launch Review"},
                                          {"summary", "They agreed."},
                                          {"decisions", {"Move launch to March", 7}},
                                          {"action_items", {{{"owner", "Me"}, {"task", "Update it"}, {"due", "Friday"}}}},
                                          {"speakers", {{"Speaker 1", "  Anna "}, {"Speaker 2", "   "}}}});
  const std::string said = write({them("Hi, this is Anna.", 0, 1.8), me("Good to see you both.", 2.2, 4.0),
                                  them("This is Bob.", 4.4, 6.2), them("Agreed.", 6.6, 8.4)},
                                 splitter, model, *memory_);
  EXPECT_EQ(said, "Saved meeting notes: Launch Review.");
  ASSERT_EQ(splitter.paths.size(), 1u);
  EXPECT_EQ(splitter.paths[0], folder_ / "others.wav");
  EXPECT_EQ(note(),
            "# Launch Review\n5 Mar 2025 14:30 \u00b7 1 min \u00b7 with Anna, Speaker 2\n\n## Summary\nThey agreed.\n\n"
            "## Decisions\n- Move launch to March\n\n## Action items\n- Me: Update it (Friday)\n\n## Transcript\n"
            "[00:00] Anna: Hi, this is Anna.\n[00:02] Me: Good to see you both.\n[00:04] Speaker 2: This is Bob.\n"
            "[00:06] Anna: Agreed.\n");
  const auto items = memory_->list_items();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].kind, "meeting");
  EXPECT_EQ(items[0].title, "Meeting: Launch Review");
  EXPECT_EQ(items[0].text,
            "Meeting on 5 Mar 2025 14:30, 1 min, with Anna, Speaker 2. They agreed. Agreed: Move launch to March. "
            "Action items: Me: Update it (Friday). Full transcript: meetings/launch/transcript.md.");
}

TEST_F(WriteNotesTest, AFailedModelGivesTheFallbacksAndTheRequestCarriesTheCall) {
  CountingSplitter splitter(std::unexpected(std::string("no voices")));
  RecordingModel model(std::unexpected(std::string("offline")));
  const std::string said = write({me("Only me here.", 1, 3), them("Someone else.", 5, 7)}, splitter, model, *memory_,
                                 std::string("Standup at 14:30"));
  EXPECT_EQ(said, "Saved meeting notes: Call on 5 Mar 14:30.");
  ASSERT_EQ(model.users.size(), 1u);
  EXPECT_EQ(model.users[0],
            "Calendar events around the start: Standup at 14:30\n\nTranscript:\n[00:01] Me: Only me here.\n"
            "[00:05] Them: Someone else.");
  EXPECT_EQ(model.systems[0], notes::system_prompt());
  const std::string text = note();
  EXPECT_NE(text.find("## Summary\nNo summary: the model could not be reached. The transcript is saved.\n"),
            std::string::npos);
  EXPECT_NE(text.find("## Decisions\n- none\n\n## Action items\n- none\n"), std::string::npos);
  EXPECT_NE(text.find("with Them\n"), std::string::npos);
  const auto items = memory_->list_items();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].text.find("Agreed:"), std::string::npos);
}

TEST_F(WriteNotesTest, OnlyMySpeechSkipsTheSplitterAndIsWithNobodyElse) {
  CountingSplitter splitter(std::vector<SpeakerTurn>{{"a", 0, 10}});
  RecordingModel model(nlohmann::json::array({1, 2}));
  write({me("Notes to self.", 0, 2)}, splitter, model, *memory_);
  EXPECT_TRUE(splitter.paths.empty());
  EXPECT_EQ(model.users.size(), 1u);
  EXPECT_NE(note().find(" min \u00b7 with nobody else\n"), std::string::npos);
  EXPECT_NE(note().find("# Call on 5 Mar 14:30\n"), std::string::npos);
}

TEST_F(WriteNotesTest, SegmentsOutsideEveryTurnAreThemAndOneLabelKeepsItsNumber) {
  CountingSplitter splitter(std::vector<SpeakerTurn>{{"x", 0, 2}, {"y", 3, 4}, {"x", 5, 6}});
  RecordingModel model(nlohmann::json{{"title", ""}, {"summary", ""}});
  write({them("one", 0, 1.5), them("two", 3, 4), them("three", 5, 6), them("four", 8, 9)}, splitter, model,
        *memory_);
  const std::string text = note();
  EXPECT_NE(text.find("[00:00] Speaker 1: one\n[00:03] Speaker 2: two\n[00:05] Speaker 1: three\n[00:08] Them: four\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("# Call on 5 Mar 14:30\n"), std::string::npos);
  EXPECT_NE(text.find("## Summary\n\n\n## Decisions"), std::string::npos);
}

TEST_F(WriteNotesTest, TheMemoryNoteIsSavedOnTheBlockingPool) {
  CountingSplitter splitter(std::vector<SpeakerTurn>{});
  RecordingModel model(nlohmann::json{{"title", "Plan"}});
  ThreadNotingMemory memory(*memory_);
  EXPECT_EQ(write({me("Hello.", 0, 1)}, splitter, model, memory), "Saved meeting notes: Plan.");
  ASSERT_EQ(memory.saved_on.size(), 1u);
  EXPECT_TRUE(memory.saved_on[0].starts_with("zanvel-blk-")) << memory.saved_on[0];
  ASSERT_EQ(memory_->list_items().size(), 1u);
  EXPECT_EQ(memory_->list_items()[0].title, "Meeting: Plan");
}

TEST_F(WriteNotesTest, AFailedSaveIsReportedNotClaimed) {
  CountingSplitter splitter(std::vector<SpeakerTurn>{});
  RecordingModel model(nlohmann::json{{"title", "Plan"}});
  agent::testing::RecallMemory refusing;
  const std::string refused = write({me("Hello.", 0, 1)}, splitter, model, refusing);
  EXPECT_EQ(refused.rfind("Could not save the meeting notes: ", 0), 0u) << refused;
  EXPECT_NE(refused.find("meetings/launch/transcript.md"), std::string::npos);

  std::filesystem::remove(folder_ / "transcript.md");
  std::filesystem::create_directories(folder_ / "transcript.md");
  const std::string unwritten = write({me("Hello.", 0, 1)}, splitter, model, *memory_);
  EXPECT_EQ(unwritten.rfind("Could not save the meeting notes: ", 0), 0u) << unwritten;
  EXPECT_TRUE(memory_->list_items().empty());
}

}  // namespace
}  // namespace zanvel::meeting
