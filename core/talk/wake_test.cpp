#include "core/talk/wake.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/speech/scripted_speech_for_tests.h"

namespace zanvel::talk::wake {
namespace {

namespace asio = boost::asio;
using ::testing::ElementsAre;
using speech::testing::heard;
using speech::testing::ScriptedSpan;
using speech::testing::ScriptedSpeech;

using Outcome = std::expected<std::optional<WakeHit>, speech::SpeechModelError>;

// Queues `chunks` of `chunk` samples each (sample i has the value i), closes the stream and runs
// the detector over it on this thread.
Outcome run_detect(speech::LocalSpeech& engines, std::string phrase, std::size_t total, std::size_t chunk = 512) {
  auto [tx, rx] = runtime::channel<std::vector<float>>(total / chunk + 2);
  for (std::size_t first = 0; first < total; first += chunk) {
    std::vector<float> samples(std::min(chunk, total - first));
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(first + i);
    EXPECT_TRUE(tx.try_send(std::move(samples)));
  }
  { auto dropped = std::move(tx); }
  asio::io_context io;
  auto done = asio::co_spawn(io, detect(rx, engines, std::move(phrase)), asio::use_future);
  io.run();
  return done.get();
}

TEST(FindPhrase, MatchesWholeConsecutiveWordsIgnoringCasePunctuationAndEncoding) {
  struct Row {
    const char* phrase;
    const char* heard;
    std::optional<bool> expected;
  };
  const std::vector<Row> rows = {
      {"Hey Zanvel", "hey zanvel", false},
      {"Hey Zanvel", "Hey, Zanvel!", false},
      {"Hey Zanvel", "HEY ZANVEL.", false},
      {"Hey Zanvel", "Hey Zanvel, what time is it?", true},
      {"Hey Zanvel", "hey zanvel's calendar", true},
      {"Hey Zanvel", "hey there zanvel", std::nullopt},
      {"Hey Zanvel", "We are going to the store on Zanvel.", std::nullopt},
      {"Hey Zanvel", "hey hey zanvel", false},
      {"Hey Zanvel", "zanvel hey", std::nullopt},
      {"", "hey zanvel", std::nullopt},
      {"?!, ...", "hey zanvel", std::nullopt},
      {"Hey Zoë", "hey zoe\xCC\x88 now", true},       // a base letter with a combining mark
      {"Hey Zoe\xCC\x88", "HEY ZO\xC3\x8B", false},  // precomposed, upper case
      {"ΟΔΟΣ", "οδοσ", std::nullopt},                 // a final sigma is not a medial one
      {"ΟΔΟΣ", "οδος", false},
      {"ΟΔΟΣ", "οδός", std::nullopt},
      {"ΟΔΟΣ", "Οδος.", false},
      {"call 42", "please call 42 now", true},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(find_phrase(words(normalize(row.phrase)), row.heard), row.expected) << row.phrase << " / " << row.heard;
  }
}

TEST(Normalize, LowersWithTheFinalSigmaRuleAndComposes) {
  EXPECT_EQ(normalize("ΟΔΟΣ ΣΑ"), "οδος σα");
  EXPECT_EQ(normalize("ΟΔΟΣ"), "οδος");
  EXPECT_EQ(normalize("E\xCC\x81"), "\xC3\xA9");
  EXPECT_THAT(words("zanvel's-calendar 2nd\xE2\x85\xA0"), ElementsAre("zanvel", "s", "calendar", "2nd\xE2\x85\xA0"));
}

TEST(RollingWindow, KeepsTheNewestSamplesOldestFirst) {
  RollingWindow window;
  window.append(std::vector<float>{1, 2, 3});
  EXPECT_THAT(window.take(), ElementsAre(1, 2, 3));
  EXPECT_EQ(window.size(), 0u);
  std::vector<float> long_chunk(WAKE_WINDOW_SAMPLES + 5);
  for (std::size_t i = 0; i < long_chunk.size(); ++i) long_chunk[i] = static_cast<float>(i);
  window.append(long_chunk);
  window.append(std::vector<float>{-1, -2});
  auto content = window.take();
  ASSERT_EQ(content.size(), WAKE_WINDOW_SAMPLES);
  EXPECT_EQ(content.front(), 7.0f);
  EXPECT_EQ(content.back(), -2.0f);
}

TEST(Detect, ReportsTheFirstMatchingSegmentWithItsAudioAndResetsTheDetector) {
  ScriptedSpeech doubles;
  // Three segments finish inside the chunk that ends at sample 1536.
  auto engines = doubles.make({{0, 100, 1100}, {100, 200, 1200}, {200, 300, 1300}, {1600, 1700, 1800}},
                              {heard("good morning"), heard("hey zanvel what time is it"), heard("hey zanvel"),
                               heard("never read")});
  auto outcome = run_detect(engines, "Hey Zanvel", 4096);
  ASSERT_TRUE(outcome) << outcome.error().message();
  ASSERT_TRUE(*outcome);
  EXPECT_EQ((*outcome)->heard, "hey zanvel what time is it");
  EXPECT_TRUE((*outcome)->trailing_words);
  ASSERT_EQ((*outcome)->audio.size(), 1536u);
  EXPECT_EQ((*outcome)->audio.back(), 1535.0f);
  EXPECT_EQ(doubles.log->resets, 1);
  EXPECT_EQ(doubles.log->decoded_segments.size(), 3u);
  EXPECT_EQ(doubles.log->flushes, 0);
}

TEST(Detect, AfterMoreThanTheWindowTheHitHoldsExactlyTheNewestWindow) {
  ScriptedSpeech doubles;
  auto engines = doubles.make({{50000, 60000, 70000}}, {heard("Hey, Zanvel!")});
  auto outcome = run_detect(engines, "hey zanvel", 80000);
  ASSERT_TRUE(outcome && *outcome);
  EXPECT_FALSE((*outcome)->trailing_words);
  ASSERT_EQ((*outcome)->audio.size(), WAKE_WINDOW_SAMPLES);
  EXPECT_EQ((*outcome)->audio.back(), 70143.0f);  // the chunk in which the segment finished
}

TEST(Detect, SpeechStillOpenAtTheEndIsHeardByTheFinalFlush) {
  ScriptedSpeech doubles;
  auto engines = doubles.make({{100, 90000, 90000}}, {heard("HEY ZANVEL.")});
  auto outcome = run_detect(engines, "Hey Zanvel", 3000);
  ASSERT_TRUE(outcome && *outcome);
  EXPECT_EQ((*outcome)->heard, "HEY ZANVEL.");
  EXPECT_EQ((*outcome)->audio.size(), 3000u);
  EXPECT_EQ(doubles.log->flushes, 1);
}

TEST(Detect, EndsWithNothingOnSilenceAMereMentionOrAPhraseWithoutWords) {
  struct Case {
    const char* phrase;
    std::vector<ScriptedSpan> spans;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"Hey Zanvel", {}, ""},
      {"Hey Zanvel", {{0, 500, 1000}}, "We are going to the store on Zanvel."},
      {"", {{0, 500, 1000}}, "hey zanvel"},
      {"...", {{0, 500, 1000}}, "hey zanvel"},
  };
  for (const auto& item : cases) {
    ScriptedSpeech doubles;
    auto engines = doubles.make(item.spans, {heard(item.text)});
    auto outcome = run_detect(engines, item.phrase, 2048);
    ASSERT_TRUE(outcome) << item.phrase;
    EXPECT_FALSE(*outcome) << item.phrase;
    EXPECT_EQ(doubles.log->flushes, 1);
    EXPECT_EQ(doubles.log->resets, 1);
  }
}

TEST(Detect, PassesRecogniserFailuresOn) {
  ScriptedSpeech doubles;
  auto engines = doubles.make({{0, 500, 1000}}, {std::nullopt});
  auto outcome = run_detect(engines, "Hey Zanvel", 2048);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().message(), "Parakeet returned no output");
}

}  // namespace
}  // namespace zanvel::talk::wake
