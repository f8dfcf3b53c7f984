#include "core/writer/dictation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <numeric>
#include <sstream>
#include <stdexcept>

#include "core/runtime/testing.h"
#include "core/speech/model_packs.h"
#include "core/speech/scripted_speech_for_tests.h"
#include "core/util/test_scratch.h"
#include "core/writer/dictation_selftest.h"

namespace zanvel::writer {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using speech::testing::heard;
using speech::testing::ScriptedSpan;
using speech::testing::ScriptedSpeech;
using Transcript = std::expected<std::string, WriterError>;
using Verdict = std::expected<bool, std::string>;

Transcript speech_error(const std::string& message) { return std::unexpected(WriterError::speech(message)); }
Verdict check_error(const std::string& message) { return std::unexpected(message); }

TEST(TranscribeSamples, JoinsTheSegmentsOfTheAcceptAndTheFlush) {
  struct Case {
    const char* what;
    std::size_t samples;
    std::vector<ScriptedSpan> spans;
    std::deque<std::optional<std::string>> texts;
    std::string transcript;
  };
  const std::vector<Case> cases = {
      {"no samples", 0, {}, {}, ""},
      {"only silence", 4000, {}, {}, ""},
      {"two segments with a pause", 4000, {{0, 1000, 1500}, {2500, 3500, 3900}}, {heard("Move it"), heard("to Thursday.")},
       "Move it to Thursday."},
      {"a blank segment between", 4000, {{0, 500, 600}, {700, 900, 1000}, {1200, 1500, 1600}},
       {heard(" Move it "), heard(" \\t "), heard("to Thursday. ")}, "Move it to Thursday."},
      {"the last segment closed by the flush", 1000, {{0, 400, 500}, {600, 2000, 5000}}, {heard("Hello"), heard("there")},
       "Hello there"},
  };
  for (const auto& c : cases) {
    ScriptedSpeech doubles;
    auto engines = doubles.make(c.spans, c.texts);
    const std::vector<float> samples(c.samples, 0.25f);
    auto transcript = dictation::transcribe_samples(*engines.recognizer, *engines.vad, samples);
    ASSERT_TRUE(transcript) << c.what << ": " << transcript.error().debug();
    EXPECT_EQ(*transcript, c.transcript) << c.what;
    EXPECT_EQ(doubles.log->flushes, 1) << c.what;
  }
}

TEST(TranscribeSamples, AFailedSegmentIsASpeechErrorAndTheDetectorStartsAfresh) {
  ScriptedSpeech doubles;
  // The first segment's result is missing; the second, still open, is cut by the flush.
  auto engines = doubles.make({{0, 300, 600}, {700, 900, 2000}}, {std::nullopt, heard("left over")});
  auto failed = dictation::transcribe_samples(*engines.recognizer, *engines.vad, std::vector<float>(1000, 0.2f));
  EXPECT_EQ(failed, speech_error("Parakeet returned no output"));
  EXPECT_EQ(doubles.log->resets, 1);

  auto next = dictation::transcribe_samples(*engines.recognizer, *engines.vad, {});
  ASSERT_TRUE(next);
  EXPECT_EQ(*next, "");
}

class LazyTranscriber : public runtime::testing::RuntimeFixture {
 protected:
  Transcript transcribe(DictationTranscriber& transcriber, std::vector<float> samples) {
    auto job = transcriber.transcribe(std::move(samples));
    auto result = runtime::testing::run_bounded(*runtime_, std::move(job));
    EXPECT_TRUE(result) << result.error();
    return result ? *result : std::unexpected(WriterError::speech("did not finish"));
  }
};

TEST_F(LazyTranscriber, LoadsAtTheFirstUseTriesAgainAfterAFailedLoadAndThenKeepsTheEngines) {
  ScriptedSpeech doubles;
  int loads = 0;
  auto speech = speech::SharedSpeech::empty([&]() -> std::expected<speech::LocalSpeech, speech::SpeechModelError> {
    if (++loads == 1) return std::unexpected(speech::SpeechModelError::download("connection refused"));
    return doubles.make({{0, 100, 200}, {300, 400, 500}}, {heard("Thursday"), heard("afternoon")});
  });
  LazySpeechDictationTranscriber transcriber(*runtime_, "/models", speech);
  EXPECT_EQ(transcriber.debug_name(), "LazySpeechDictationTranscriber { cache: \"/models\" }");
  EXPECT_EQ(loads, 0);

  EXPECT_EQ(transcribe(transcriber, std::vector<float>(250, 0.1f)), speech_error("model download: connection refused"));
  EXPECT_EQ(transcribe(transcriber, std::vector<float>(250, 0.1f)), "Thursday");
  EXPECT_EQ(transcribe(transcriber, std::vector<float>(250, 0.1f)), "afternoon");
  EXPECT_EQ(loads, 2);
}

TEST_F(LazyTranscriber, AJobThatThrowsIsASpeechError) {
  auto speech = speech::SharedSpeech::empty([]() -> std::expected<speech::LocalSpeech, speech::SpeechModelError> {
    throw std::runtime_error("engine crashed");
  });
  LazySpeechDictationTranscriber transcriber(*runtime_, "/models", speech);
  EXPECT_EQ(transcribe(transcriber, {}), speech_error("engine crashed"));
}

// A model cache with the three packs in place.
void install_packs(util::testing::ScratchDir& dir) {
  for (const auto& pack : speech::catalogue()) {
    if (pack.folder.empty()) {
      dir.write(pack.file, "model");
    } else {
      dir.write(pack.folder + "/" + std::string(speech::kUnpackedMarker), "");
    }
  }
}

struct CheckRun {
  Verdict verdict;
  std::string out;
  std::size_t accepted = 0;
  int loads = 0;
};

// The self-check on scripted engines: the voice gives `voice_24k` samples, the recogniser hears
// `text` in one segment over the whole speech.
CheckRun run_check(const fs::path& folder, std::size_t voice_24k, std::optional<std::string> text) {
  ScriptedSpeech doubles;
  CheckRun run;
  const std::size_t speech_16k = voice_24k / 3 * 2;
  const dictation::SpeechLoader load = [&](const fs::path&) -> std::expected<speech::LocalSpeech, speech::SpeechModelError> {
    ++run.loads;
    std::deque<std::optional<std::string>> results;
    if (text) results.push_back(heard(*text));
    return doubles.make({{0, speech_16k, speech_16k + 1}}, std::move(results), std::vector<float>(voice_24k, 0.3f));
  };
  std::ostringstream out;
  run.verdict = dictation::self_check(folder, load, out);
  run.out = out.str();
  run.accepted = std::accumulate(doubles.log->accepted_chunks.begin(), doubles.log->accepted_chunks.end(), std::size_t{0});
  return run;
}

TEST(DictationSelfCheck, PassesOnlyWhenTheWordIsHeardInAnyCase) {
  util::testing::ScratchDir dir;
  install_packs(dir);
  struct Case {
    std::string text;
    bool passes;
  };
  for (const Case& c : std::vector<Case>{{"Please move the meeting to THURSDAY afternoon.", true},
                                         {"please move the meeting to thursday", true},
                                         {"Please move the meeting to Tuesday.", false}}) {
    const CheckRun run = run_check(dir.path(), 2400, c.text);
    ASSERT_TRUE(run.verdict) << run.verdict.error();
    EXPECT_EQ(*run.verdict, c.passes) << c.text;
    EXPECT_THAT(run.out, MatchesRegex("Parakeet heard in [0-9]+ ms: .*\n")) << c.text;
    EXPECT_THAT(run.out, HasSubstr(": " + c.text + "\n"));
  }
}

TEST(DictationSelfCheck, PadsTheSpeechToWholeDetectorWindowsAndHalfASecondOfSilence) {
  util::testing::ScratchDir dir;
  install_packs(dir);
  // 24 kHz lengths: 1536 -> 1024 at 16 kHz (already whole windows), 1533 -> 1022, 1539 -> 1026.
  struct Case {
    std::size_t voice_24k;
    std::size_t fed;
  };
  for (const Case& c : std::vector<Case>{{1536, 1024 + 8192}, {1533, 1024 + 8192}, {1539, 1536 + 8192}}) {
    const CheckRun run = run_check(dir.path(), c.voice_24k, "Thursday");
    ASSERT_TRUE(run.verdict) << run.verdict.error();
    EXPECT_EQ(run.accepted, c.fed) << c.voice_24k;
  }
}

TEST(DictationSelfCheck, StopsAtTheFirstFailingStep) {
  util::testing::ScratchDir dir;
  const fs::path recognizer = dir / speech::recognizer_pack().folder;
  CheckRun missing = run_check(dir.path(), 2400, "Thursday");
  EXPECT_EQ(missing.verdict, check_error("missing " + recognizer.string() +
                                         "; pass an installed model-cache directory as the first argument"));
  EXPECT_EQ(missing.loads, 0);
  EXPECT_EQ(missing.out, "");

  install_packs(dir);
  // No audio from the voice: synthesis fails before anything is transcribed.
  CheckRun silent = run_check(dir.path(), 0, "Thursday");
  EXPECT_EQ(silent.verdict, check_error("Kokoro returned no output"));
  EXPECT_EQ(silent.out, "");

  CheckRun unheard = run_check(dir.path(), 2400, std::nullopt);
  ASSERT_TRUE(unheard.verdict);
  EXPECT_FALSE(*unheard.verdict);

  const dictation::SpeechLoader broken = [](const fs::path&) -> std::expected<speech::LocalSpeech, speech::SpeechModelError> {
    return std::unexpected(speech::SpeechModelError::init("Parakeet"));
  };
  std::ostringstream out;
  EXPECT_EQ(dictation::self_check(dir.path(), broken, out), check_error("Parakeet model could not initialize"));
}

TEST(DictationSelftest, TakesTheFirstArgumentThatIsNoOptionElseTheUserModelCache) {
  util::testing::ScopedEnv cache("XDG_CACHE_HOME", "/cache-home");
  struct Case {
    std::vector<std::string> args;
    fs::path folder;
  };
  const std::vector<Case> cases = {
      {{}, "/cache-home/zanvel/models"},
      {{"-wakeWord", "-x"}, "/cache-home/zanvel/models"},
      {{"-x", "/models", "/other"}, "/models"},
      {{"", "/models"}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(dictation::selftest_folder(c.args), c.folder) << ::testing::PrintToString(c.args);
}

class DictationSelftestRun : public runtime::testing::RuntimeFixture {};

TEST_F(DictationSelftestRun, AFolderWithoutThePacksFailsWithTheSkipText) {
  util::testing::ScratchDir dir;
  ::testing::internal::CaptureStderr();
  auto passed = runtime::testing::run_bounded(
      *runtime_, dictation::selftest({.home = dir.path(), .args = {dir.path().string()}, .settings = nullptr, .runtime = runtime_.get()}));
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(passed) << passed.error();
  EXPECT_FALSE(*passed);
  EXPECT_EQ(err, "dictation failed: missing " + (dir / speech::recognizer_pack().folder).string() +
                     "; pass an installed model-cache directory as the first argument\n");
}

}  // namespace
}  // namespace zanvel::writer
