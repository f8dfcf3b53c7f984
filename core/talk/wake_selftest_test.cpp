#include "core/talk/wake_selftest.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/runtime/testing.h"
#include "core/settings/settings_store.h"
#include "core/speech/model_packs.h"
#include "core/speech/scripted_speech_for_tests.h"
#include "core/util/test_scratch.h"

namespace zanvel::talk::selftest {
namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using speech::testing::heard;
using speech::testing::ScriptedSpeech;

TEST(WakeModelCheck, NamesTheFirstItemThatIsNotInstalled) {
  util::testing::ScratchDir dir;
  const fs::path asr = dir / speech::recognizer_pack().folder;
  const fs::path tts = dir / speech::synthesizer_pack().folder;
  const fs::path vad = dir / speech::detector_pack().file;
  EXPECT_EQ(missing_model(dir.path()), TalkSelftestError::models_missing(asr));
  EXPECT_EQ(missing_model(dir.path())->message(),
            "wake skipped: missing " + asr.string() + "; pass an installed model-cache directory as the first argument");

  dir.write(speech::recognizer_pack().folder + "/" + std::string(speech::kUnpackedMarker), "");
  EXPECT_EQ(missing_model(dir.path()), TalkSelftestError::models_missing(tts));
  dir.folder(speech::synthesizer_pack().folder);  // unpacked but never marked
  EXPECT_EQ(missing_model(dir.path()), TalkSelftestError::models_missing(tts));
  dir.write(speech::synthesizer_pack().folder + "/" + std::string(speech::kUnpackedMarker), "");
  dir.folder(speech::detector_pack().file);  // a folder where the file belongs
  EXPECT_EQ(missing_model(dir.path()), TalkSelftestError::models_missing(vad));

  // The scenario stops there, before loading or fetching anything.
  EXPECT_EQ(wake_scenario(dir.path(), kDefaultWakePhrase).error(), TalkSelftestError::models_missing(vad));
}

class WakeSelftestRun : public runtime::testing::RuntimeFixture {};

TEST_F(WakeSelftestRun, AnEmptyRecogniserFolderSkipsWithItsLine) {
  util::testing::ScratchDir cache;
  cache.folder(speech::recognizer_pack().folder);
  util::testing::ScratchDir home;
  auto settings = settings::SettingsStore::open(home.path(), {});
  ASSERT_TRUE(settings);
  ::zanvel::selftest::SelftestContext context{home.path(), {cache.path().string()}, *settings, runtime_.get()};

  ::testing::internal::CaptureStderr();
  auto passed = runtime::testing::run_bounded(*runtime_, wake(std::move(context)));
  const std::string printed = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(passed) << passed.error();
  EXPECT_FALSE(*passed);
  EXPECT_THAT(printed, ::testing::HasSubstr("wake skipped: missing " +
                                            (cache / speech::recognizer_pack().folder).string()));
}

// Runs both utterances over scripted engines; the detector finishes one segment per utterance.
std::expected<void, TalkSelftestError> run_scripted(const std::string& phrase, std::deque<std::optional<std::string>> texts) {
  ScriptedSpeech doubles;
  // 2400 samples at 24 kHz become 1600, then 32 chunks of silence: 17 984 samples an utterance.
  // A hit leaves the rest of its stream unread, so the second one starts after the first hit.
  auto engines = doubles.make({{0, 1600, 2000}, {2048, 3600, 4000}}, std::move(texts));
  asio::io_context io;
  auto done = asio::co_spawn(io, run_utterances(engines, phrase), asio::use_future);
  io.run();
  return done.get();
}

TEST(WakeUtterances, PassOnlyWhenThePhraseWakesWithARequestAndTheMentionDoesNot) {
  EXPECT_TRUE(run_scripted("Hey Zanvel", {heard("Hey Zanvel, what time is it?"), heard(kMentionSentence)}));

  struct Case {
    const char* what;
    std::string phrase;
    std::deque<std::optional<std::string>> texts;
    std::string failed_on;
  };
  const std::vector<Case> cases = {
      {"no request heard", "Hey Zanvel", {heard("Hey Zanvel."), heard(kMentionSentence)}, "Hey Zanvel, what time is it?"},
      {"empty phrase", "", {heard(", what time is it?"), heard(kMentionSentence)}, ", what time is it?"},
      {"wakes on the name", "Zanvel", {heard("Zanvel, what time is it?"), heard(kMentionSentence)}, kMentionSentence},
  };
  for (const auto& item : cases) {
    auto result = run_scripted(item.phrase, item.texts);
    ASSERT_FALSE(result) << item.what;
    EXPECT_EQ(result.error().message(), "unexpected wake result for " + item.failed_on) << item.what;
  }
}

}  // namespace
}  // namespace zanvel::talk::selftest
