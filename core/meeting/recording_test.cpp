#include "core/meeting/recording.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>

#include "core/meeting/call_apps.h"
#include "core/meeting/meeting_doubles_for_tests.h"
#include "core/util/test_scratch.h"

namespace zanvel::meeting {
namespace {

using testing::joined;
using testing::ScriptedTranscriber;
using testing::silence;
using testing::tone;

std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::uint32_t u32_at(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

class RecordingTest : public ::testing::Test {
 protected:
  std::shared_ptr<MeetingRecording> open(std::shared_ptr<MeetingTranscriber> transcriber) {
    auto opened = recording::open_recording(runtime_->executor(), scratch_ / "meetings/call", 1.0, std::move(transcriber));
    EXPECT_TRUE(opened.has_value());
    return *opened;
  }

  std::vector<MeetingSegment> finish(MeetingRecording& recording) {
    return runtime_->block_on(recording::record(recording));
  }

  util::testing::ScratchDir scratch_;
  std::unique_ptr<runtime::Runtime> runtime_ = testing::test_runtime();
  std::shared_ptr<ScriptedTranscriber> transcriber_ = std::make_shared<ScriptedTranscriber>();
};

TEST_F(RecordingTest, SpeechIsCutOnceItsTrailingQuietReachesSixTenthsOfASecond) {
  struct Case {
    const char* name;
    std::vector<float> audio;
    double start;
    double end;
  };
  const std::vector<Case> cases = {
      {"tone after a quiet second", joined({silence(1.0), tone(1.2), silence(1.0)}), 0.0, 2.8},
      // Past one second of quiet the lead-in is cut back to its last 0.2 s, and grows again.
      {"tone after a long quiet", joined({silence(1.04), tone(1.2), silence(1.0)}), 0.82, 2.84},
      // The buffer reaches one second only 0.7 s after a short tone at the start.
      {"short tone at the start", joined({tone(0.3), silence(1.0)}), 0.0, 1.0},
  };
  for (const Case& c : cases) {
    auto recording = open(transcriber_);
    recording::push_samples(*recording, MeetingTrack::Others, c.audio);
    auto segments = finish(*recording);
    ASSERT_EQ(segments.size(), 1u) << c.name;
    EXPECT_NEAR(segments[0].start, c.start, 1e-9) << c.name;
    EXPECT_NEAR(segments[0].end, c.end, 1e-9) << c.name;
    EXPECT_EQ(segments[0].track, MeetingTrack::Others) << c.name;
  }
}

TEST_F(RecordingTest, UnbrokenSpeechIsCutEveryTwentySeconds) {
  auto recording = open(transcriber_);
  recording::push_samples(*recording, MeetingTrack::Me, tone(45.0));
  auto segments = finish(*recording);
  ASSERT_EQ(segments.size(), 3u);
  EXPECT_DOUBLE_EQ(segments[0].end, 20.0);
  EXPECT_DOUBLE_EQ(segments[1].start, 20.0);
  EXPECT_DOUBLE_EQ(segments[1].end, 40.0);
  EXPECT_EQ(transcriber_->sizes(), (std::vector<std::size_t>{320000, 320000, 80000}));
}

TEST_F(RecordingTest, QuietAloneNeverMakesASegmentAndKeepsAtMostOneSecond) {
  auto track = recording::open_track(scratch_ / "quiet.wav", recording::kOthersThreshold);
  ASSERT_TRUE(track);
  for (int i = 0; i < 200; ++i) {
    EXPECT_TRUE(recording::feed_track(*track, silence(0.13)).empty());
    EXPECT_LE(track->pending.size(), recording::kMinSegmentSamples);
  }
  EXPECT_FALSE(recording::take_last_segment(*track));
}

TEST_F(RecordingTest, EachTrackJudgesTheLevelAgainstItsOwnThreshold) {
  const std::vector<float> steady(32000, 0.008f);
  auto recording = open(transcriber_);
  recording::push_samples(*recording, MeetingTrack::Me, steady);
  recording::push_samples(*recording, MeetingTrack::Others, steady);
  auto segments = finish(*recording);
  ASSERT_EQ(segments.size(), 1u);
  EXPECT_EQ(segments[0].track, MeetingTrack::Others);
}

TEST_F(RecordingTest, SamplesBecomeSixteenBitValues) {
  struct Case {
    float sample;
    std::int16_t value;
  };
  for (const Case& c : std::vector<Case>{{1.5f, 32767},
                                         {-1.5f, -32767},
                                         {0.5f, 16383},
                                         {-0.5f, -16383},
                                         {0.0f, 0},
                                         {std::numeric_limits<float>::quiet_NaN(), 0}}) {
    EXPECT_EQ(recording::to_pcm16(c.sample), c.value) << c.sample;
  }
}

TEST_F(RecordingTest, SpeechStillGoingAtTheEndIsPaddedToOneSecondWithItsRealTimes) {
  auto recording = open(transcriber_);
  recording::push_samples(*recording, MeetingTrack::Others, tone(0.4));
  auto segments = finish(*recording);
  ASSERT_EQ(segments.size(), 1u);
  EXPECT_NEAR(segments[0].start, 0.0, 1e-9);
  EXPECT_NEAR(segments[0].end, 0.4, 1e-9);
  EXPECT_EQ(transcriber_->sizes(), (std::vector<std::size_t>{16000}));
}

TEST_F(RecordingTest, ATrackEndingInQuietGivesNoLastSegment) {
  auto recording = open(transcriber_);
  recording::push_samples(*recording, MeetingTrack::Me, joined({tone(1.0), silence(0.7), silence(0.3)}));
  EXPECT_EQ(finish(*recording).size(), 1u);
  EXPECT_EQ(transcriber_->sizes().size(), 1u);
}

TEST_F(RecordingTest, SegmentsComeBackInStartOrderAcrossTracks) {
  transcriber_ = std::make_shared<ScriptedTranscriber>(
      std::deque<ScriptedTranscriber::Answer>{std::string("  late\n"), std::string("early")});
  auto recording = open(transcriber_);
  recording::push_samples(*recording, MeetingTrack::Me, joined({silence(3.0), tone(1.2), silence(1.0)}));
  recording::push_samples(*recording, MeetingTrack::Others, joined({tone(1.2), silence(1.0)}));
  auto segments = finish(*recording);
  ASSERT_EQ(segments.size(), 2u);
  EXPECT_EQ(segments[0].text, "early");
  EXPECT_EQ(segments[0].track, MeetingTrack::Others);
  EXPECT_EQ(segments[1].text, "late");
  EXPECT_EQ(segments[1].label, "");
}

TEST_F(RecordingTest, FailedAndEmptyTranscriptionsGiveNoSegment) {
  transcriber_ = std::make_shared<ScriptedTranscriber>(std::deque<ScriptedTranscriber::Answer>{
      std::unexpected(std::string("engine broke")), std::string(" \n\t "), std::string("kept")});
  auto recording = open(transcriber_);
  const auto one = joined({tone(1.2), silence(1.0)});
  recording::push_samples(*recording, MeetingTrack::Me, joined({one, one, one}));
  auto segments = finish(*recording);
  ASSERT_EQ(segments.size(), 1u);
  EXPECT_EQ(segments[0].text, "kept");
  EXPECT_EQ(transcriber_->sizes().size(), 3u);
}

TEST_F(RecordingTest, FinishingWritesTheFinalSizesAndLaterPushesAreDropped) {
  auto recording = open(transcriber_);
  recording::push_samples(*recording, MeetingTrack::Me, tone(1.0));
  recording::push_samples(*recording, MeetingTrack::Others, silence(0.5));
  const std::string running = read_bytes(scratch_ / "meetings/call/me.wav");
  EXPECT_EQ(u32_at(running, 4), 36u);
  EXPECT_EQ(u32_at(running, 40), 0u);
  finish(*recording);
  recording::push_samples(*recording, MeetingTrack::Me, tone(1.0));
  EXPECT_TRUE(finish(*recording).empty());

  const std::string me = read_bytes(scratch_ / "meetings/call/me.wav");
  const std::string others = read_bytes(scratch_ / "meetings/call/others.wav");
  ASSERT_EQ(me.size(), 44u + 32000u);
  ASSERT_EQ(others.size(), 44u + 16000u);
  EXPECT_EQ(me.substr(0, 4), "RIFF");
  EXPECT_EQ(me.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(u32_at(me, 24), 16000u);
  EXPECT_EQ(u32_at(me, 28), 32000u);
  EXPECT_EQ(me.substr(36, 4), "data");
  EXPECT_EQ(u32_at(me, 40), 32000u);
  EXPECT_EQ(u32_at(me, 4), 32036u);
  EXPECT_EQ(u32_at(others, 40), 16000u);
}

std::size_t log_count(std::string_view text) {
  const char* home = std::getenv("ZANVEL_HOME");
  if (home == nullptr) return 0;
  const std::string log = read_bytes(std::filesystem::path(home) / "zanvel.log");
  std::size_t count = 0;
  for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
  return count;
}

TEST_F(RecordingTest, AFailingTrackWriteIsLoggedOnceAndCutsOnWithoutCounting) {
  if (std::getenv("ZANVEL_HOME") == nullptr) GTEST_SKIP() << "reads the log of a scratch ZANVEL_HOME";
  auto track = recording::open_track(scratch_ / "me.wav", recording::kMeThreshold);
  ASSERT_TRUE(track);
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  track->file = util::UniqueFd(full);
  const std::size_t before = log_count("meeting: writing me.wav failed: ");
  const auto row = joined({tone(1.2), silence(1.0)});
  std::size_t cuts = 0;
  for (int i = 0; i < 3; ++i) cuts += recording::feed_track(*track, row).size();
  EXPECT_EQ(cuts, 3u);
  EXPECT_EQ(track->data_bytes, 0u);
  EXPECT_EQ(log_count("meeting: writing me.wav failed: "), before + 1);
}

TEST_F(RecordingTest, OpeningAgainTruncatesTheEarlierTracks) {
  auto first = open(transcriber_);
  recording::push_samples(*first, MeetingTrack::Me, tone(1.0));
  finish(*first);
  auto second = open(transcriber_);
  EXPECT_EQ(std::filesystem::file_size(scratch_ / "meetings/call/me.wav"), 44u);
  finish(*second);
}

TEST_F(RecordingTest, AFolderThatCannotBeMadeIsAnIoErrorNamingIt) {
  scratch_.write("meetings", "a file in the way");
  auto opened = recording::open_recording(runtime_->executor(), scratch_ / "meetings/call", 1.0, transcriber_);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().message().rfind("I/O error at " + (scratch_ / "meetings/call").string() + ": ", 0), 0u)
      << opened.error().message();
}

TEST(CallApps, KnownClientsAndBrowsersCount) {
  struct Case {
    const char* id;
    bool call;
  };
  for (const Case& c : std::vector<Case>{{"us.zoom.xos", true},
                                         {"  US.Zoom.XOS \n", true},
                                         {"com.google.Chrome.helper", true},
                                         {"com.microsoft.teams2", true},
                                         {"zoom", true},
                                         {"us.zoom.Zoom", true},
                                         {"com.slack.Slack", true},
                                         {"com.discordapp.Discord", true},
                                         {"org.telegram.desktop", true},
                                         {"firefox-esr", true},
                                         {"com.apple.Music", false},
                                         {"parecord", false},
                                         {"zanvel", false},
                                         {"", false},
                                         {"   ", false}}) {
    EXPECT_EQ(is_call_app(c.id), c.call) << c.id;
  }
}

}  // namespace
}  // namespace zanvel::meeting
