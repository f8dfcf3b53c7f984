#include "core/speech/recognition.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/speech/scripted_speech_for_tests.h"

namespace zanvel::speech {
namespace {

using ::testing::ElementsAre;
using testing::heard;
using testing::ScriptedSpeech;

TEST(AsrAcceptSamples, FeedsTheDetectorInWindowsOf512AndTranscribesEachFinishedSegment) {
  ScriptedSpeech doubles;
  auto speech = doubles.make({{0, 300, 600}, {700, 900, 1000}}, {heard("first"), heard("second")});
  const std::vector<float> samples(1000, 0.5f);
  auto texts = asr_accept_samples(*speech.recognizer, *speech.vad, samples);
  ASSERT_TRUE(texts) << texts.error().message();
  EXPECT_THAT(doubles.log->accepted_chunks, ElementsAre(512, 488));
  EXPECT_THAT(doubles.log->decoded_segments, ElementsAre(300, 200));
  EXPECT_THAT(*texts, ElementsAre("first", "second"));

  auto empty = asr_accept_samples(*speech.recognizer, *speech.vad, {});
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  EXPECT_EQ(doubles.log->accepted_chunks.size(), 2u);
}

TEST(AsrAcceptSamples, KeepsTextsUntrimmedDropsBlankOnesAndTheCallerJoinsThem) {
  ScriptedSpeech doubles;
  auto speech = doubles.make({{0, 10, 20}, {20, 30, 40}, {40, 50, 60}}, {heard(" hello"), heard(" \\t "), heard("there ")});
  auto texts = asr_accept_samples(*speech.recognizer, *speech.vad, std::vector<float>(60));
  ASSERT_TRUE(texts);
  EXPECT_THAT(*texts, ElementsAre(" hello", "there "));
  EXPECT_EQ(join_transcript(*texts), "hello there");
}

TEST(AsrAcceptSamples, AnUnreadableOrMissingResultIsNoOutputAndTheSegmentIsGone) {
  const std::vector<std::optional<std::string>> bad = {
      std::nullopt, R"({"text":"x"})", R"({"text":"x","tokens":[],"text":"y"})", R"({"text":1,"tokens":[]})", "not json"};
  for (const auto& result : bad) {
    ScriptedSpeech doubles;
    auto speech = doubles.make({{0, 10, 20}}, {result});
    auto texts = asr_accept_samples(*speech.recognizer, *speech.vad, std::vector<float>(20));
    ASSERT_FALSE(texts) << result.value_or("(none)");
    EXPECT_EQ(texts.error().message(), "Parakeet returned no output");
    EXPECT_TRUE(speech.vad->empty());
  }
  ScriptedSpeech doubles;
  auto speech = doubles.make({{0, 10, 20}}, {R"({"text":"fine","tokens":[],"segment":0})"});
  auto texts = asr_accept_samples(*speech.recognizer, *speech.vad, std::vector<float>(20));
  ASSERT_TRUE(texts);
  EXPECT_THAT(*texts, ElementsAre("fine"));
}

TEST(AsrFlush, EndsTheOpenSegmentAndResetsTheDetectorEvenOnAnError) {
  ScriptedSpeech doubles;
  auto speech = doubles.make({{100, 5000, 6000}}, {heard("still talking")});
  ASSERT_TRUE(asr_accept_samples(*speech.recognizer, *speech.vad, std::vector<float>(800)));
  auto texts = asr_flush(*speech.recognizer, *speech.vad);
  ASSERT_TRUE(texts);
  EXPECT_THAT(*texts, ElementsAre("still talking"));
  EXPECT_THAT(doubles.log->decoded_segments, ElementsAre(700));
  EXPECT_EQ(doubles.log->resets, 1);

  auto quiet = asr_flush(*speech.recognizer, *speech.vad);
  ASSERT_TRUE(quiet);
  EXPECT_TRUE(quiet->empty());
  EXPECT_EQ(doubles.log->resets, 2);

  ScriptedSpeech failing;
  auto broken = failing.make({{0, 100, 1000}}, {std::nullopt});
  ASSERT_TRUE(asr_accept_samples(*broken.recognizer, *broken.vad, std::vector<float>(200)));
  EXPECT_FALSE(asr_flush(*broken.recognizer, *broken.vad));
  EXPECT_EQ(failing.log->resets, 1);
}

TEST(Downsample3To2, TurnsEachGroupOfThreeIntoTwoAndDropsARemainder) {
  EXPECT_THAT(downsample_3_to_2(std::vector<float>{1, 2, 4, 5, 6, 7, 8}), ElementsAre(1, 3, 5, 6.5));
  EXPECT_TRUE(downsample_3_to_2(std::vector<float>{1, 2}).empty());
  // The mean is taken in double: two large floats do not overflow.
  EXPECT_THAT(downsample_3_to_2(std::vector<float>{0, 3e38f, 3e38f}), ElementsAre(0, 3e38f));
}

TEST(KokoroSynthesize, RefusesBlankTextNulAndAVoiceWithoutSpeakers) {
  ScriptedSpeech doubles;
  auto speech = doubles.make({}, {});
  for (const std::string& text : {std::string(""), std::string("   "), std::string("a\0b", 3)}) {
    auto spoken = kokoro_synthesize(*speech.tts, text);
    ASSERT_FALSE(spoken);
    EXPECT_EQ(spoken.error().message(), "Kokoro requires nonempty text without NUL and a valid speaker ID");
  }
  testing::ScriptedSynthesizer mute(doubles.log, kSynthesizerRate, 0, std::vector<float>(10));
  EXPECT_EQ(kokoro_synthesize(mute, "hello").error(), SpeechModelError::tts_input());
}

TEST(KokoroSynthesize, GivesTheSamplesAndTheTimeToFirstAudio) {
  ScriptedSpeech doubles;
  auto speech = doubles.make({}, {}, std::vector<float>(2400, 0.25f));
  const auto start = std::chrono::steady_clock::now();
  auto spoken = kokoro_synthesize(*speech.tts, "Hello there.");
  const auto whole = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(spoken) << spoken.error().message();
  EXPECT_EQ(spoken->samples.size(), 2400u);
  EXPECT_LE(spoken->first_audio, whole);

  for (auto output : {std::optional<std::vector<float>>(), std::optional<std::vector<float>>(std::vector<float>())}) {
    testing::ScriptedSynthesizer silent(doubles.log, kSynthesizerRate, 1, output);
    EXPECT_EQ(kokoro_synthesize(silent, "hello").error().message(), "Kokoro returned no output");
  }
}

}  // namespace
}  // namespace zanvel::speech
