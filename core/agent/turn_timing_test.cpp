#include "core/agent/turn_timing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/util/read_file.h"
#include "core/util/test_scratch.h"

namespace zanvel::agent {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using namespace std::chrono_literals;

class TurnTimingTest : public ::testing::Test {
 protected:
  void SetUp() override { runtime::clock::pause(); }
  void TearDown() override { runtime::clock::resume(); }

  std::string logged(auto step) {
    ::testing::internal::CaptureStderr();
    step();
    return ::testing::internal::GetCapturedStderr();
  }

  nlohmann::json file() {
    auto text = util::read_whole_file(history_path_);
    return text ? nlohmann::json::parse(*text) : nlohmann::json();
  }

  util::testing::ScratchDir scratch_;
  std::filesystem::path history_path_ = scratch_ / "new" / "folder" / "latency.json";
};

TEST_F(TurnTimingTest, ReportsTheFirstSoundOncePerHeardInstant) {
  LatencyHistory history(history_path_);
  TurnTiming timing;
  timing.last_heard = runtime::now();
  timing.tool_time = 250ms;
  std::optional<std::uint64_t> first;
  auto line = logged([&] { first = first_sound_timing(timing, &history, "live-model"); });
  EXPECT_EQ(first, 0u);
  EXPECT_THAT(line, HasSubstr("timing: Zanvel's first sound came 0 ms after it last heard you "
                              "(250 ms of that in tools)"));
  EXPECT_EQ(timing.tool_time, runtime::Clock::duration{});

  auto records = file();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["totalMs"], 1);
  EXPECT_EQ(records[0]["phases"][0]["durationMs"], 1);
  EXPECT_EQ(records[0]["model"], "live-model");
  EXPECT_EQ(records[0]["id"].get<std::string>().size(), 36u);

  runtime::clock::advance(700ms);
  EXPECT_FALSE(first_sound_timing(timing, &history, "live-model")) << "same heard instant";
  timing.last_heard = runtime::now();
  runtime::clock::advance(1200ms);
  EXPECT_EQ(first_sound_timing(timing, &history, "live-model"), 1200u);
  EXPECT_EQ(file().size(), 2u);
  EXPECT_EQ(file()[0]["totalMs"], 1200);
}

TEST_F(TurnTimingTest, WithoutAHeardInstantReportsNothingAndKeepsToolTime) {
  TurnTiming timing;
  timing.tool_time = 3s;
  EXPECT_FALSE(first_sound_timing(timing, nullptr, "m"));
  EXPECT_EQ(timing.tool_time, 3s);
}

TEST_F(TurnTimingTest, WritesTheRecordFormatCompactly) {
  LatencyRecord record{"r-id", 5.5, "m", 42, "p-id"};
  EXPECT_EQ(latency_record_json(record).dump(),
            R"({"id":"r-id","timestamp":5.5,"mode":"cloud","model":"m","totalMs":42,)"
            R"("phases":[{"id":"p-id","kind":"cloud","startMs":0,"durationMs":42}]})");
}

TEST_F(TurnTimingTest, KeepsTheTwentyNewestRecords) {
  for (std::size_t start : {3u, 20u}) {
    std::vector<LatencyRecord> old(start, LatencyRecord{"old", 1, "m", 5, "p"});
    old.back().id = "oldest";
    LatencyHistory history(history_path_, old);
    ASSERT_TRUE(history.record("m", 9));
    auto records = history.records();
    EXPECT_EQ(records.size(), std::min<std::size_t>(start + 1, kLatencyHistoryLimit));
    EXPECT_EQ(records.front().total_ms, 9);
    EXPECT_EQ(file().size(), records.size());
    EXPECT_EQ(records.back().id == "oldest", start < kLatencyHistoryLimit) << start;
  }
}

TEST_F(TurnTimingTest, AFailedWriteChangesNothing) {
  scratch_.write("blocker", "a file where the folder should be");
  LatencyHistory history(scratch_ / "blocker" / "latency.json", {LatencyRecord{"kept"}});
  TurnTiming timing;
  timing.last_heard = runtime::now();
  timing.tool_time = 1s;
  std::optional<std::uint64_t> first;
  auto line = logged([&] { first = first_sound_timing(timing, &history, "m"); });
  EXPECT_THAT(line, HasSubstr("latency: record failed: latency history I/O failed"));
  EXPECT_THAT(line, HasSubstr("timing: Zanvel's first sound came"));
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(timing.tool_time, runtime::Clock::duration{});
  ASSERT_EQ(history.records().size(), 1u);
  EXPECT_EQ(history.records()[0].id, "kept");
}

TEST_F(TurnTimingTest, LogsDroppedThenReturningAudioOnce) {
  TurnTiming timing;
  timing.talked_over = runtime::now();
  timing.reply_muted = true;
  runtime::clock::advance(120ms);
  EXPECT_THAT(logged([&] { talked_over_logging(timing); }),
              HasSubstr("agent: her audio 120 ms after you talked over her is dropped"));
  EXPECT_EQ(logged([&] { talked_over_logging(timing); }), "");
  timing.reply_muted = false;
  runtime::clock::advance(80ms);
  EXPECT_THAT(logged([&] { talked_over_logging(timing); }),
              HasSubstr("agent: her audio plays again 200 ms after you talked over her"));
  EXPECT_EQ(logged([&] { talked_over_logging(timing); }), "");
}

TEST_F(TurnTimingTest, SpeechReportPrintsTwoDecimalsAndResets) {
  TurnTiming timing;
  timing.loudest_raw = 0.5f;
  timing.loudest_cancelled = 0.123f;
  timing.speech_chunks = 7;
  EXPECT_THAT(logged([&] { speech_report(timing, "she finished"); }),
              HasSubstr("audio: while Zanvel spoke (she finished): microphone loudest 0.50 raw, "
                        "0.12 after echo cancelling, 7 chunks loud enough for speech"));
  EXPECT_EQ(timing.loudest_raw, 0);
  EXPECT_EQ(timing.loudest_cancelled, 0);
  EXPECT_EQ(timing.speech_chunks, 0u);
}

}  // namespace
}  // namespace zanvel::agent
