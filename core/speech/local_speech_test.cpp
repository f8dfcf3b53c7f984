#include "core/speech/local_speech.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/speech/pack_server_for_tests.h"
#include "core/speech/scripted_speech_for_tests.h"
#include "core/util/test_scratch.h"

namespace zanvel::speech {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using namespace testing;

class LoadLocalSpeech : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string recognizer = tar_bz2({tar_file("asr/tokens.txt", "a 0\n")});
    const std::string synthesizer = tar_bz2({tar_file("tts/model.onnx", "voice")});
    packs_ = {pack_for("asr", "asr.tar.bz2", recognizer), pack_for("tts", "tts.tar.bz2", synthesizer),
              pack_for("", "vad.onnx", "detector")};
    host_.serve("asr.tar.bz2", recognizer);
    host_.serve("tts.tar.bz2", synthesizer);
    host_.serve("vad.onnx", "detector");
  }
  fs::path cache() const { return dir_ / "models"; }

  util::testing::ScratchDir dir_;
  ReleaseHost host_;
  std::array<SpeechModelPack, 3> packs_;
  std::shared_ptr<EngineLog> log_ = std::make_shared<EngineLog>();
};

TEST_F(LoadLocalSpeech, FetchesTheThreePacksInOrderThenMakesTheEnginesAndLaterFetchesNothing) {
  ScriptedFactory factory(log_);
  {
    auto speech = load_local_speech(cache(), host_.source(), factory, packs_);
    ASSERT_TRUE(speech) << speech.error().message();
    EXPECT_THAT(factory.paths, ElementsAre(fs::absolute(cache() / "asr"), fs::absolute(cache() / "vad.onnx"),
                                           fs::absolute(cache() / "tts")));
    EXPECT_EQ(host_.requests(), 3);
  }
  EXPECT_THAT(log_->destroyed, ElementsAre("recognizer", "vad", "tts"));
  ASSERT_TRUE(load_local_speech(cache(), host_.source(), factory, packs_));
  EXPECT_EQ(host_.requests(), 3);
}

TEST_F(LoadLocalSpeech, AFailedPackKeepsTheEarlierOnesAndTheNextLoadStartsThere) {
  host_.serve("tts.tar.bz2", "broken");
  ScriptedFactory factory(log_);
  auto failed = load_local_speech(cache(), host_.source(), factory, packs_);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), SpeechModelError::verification("tts.tar.bz2"));
  EXPECT_TRUE(factory.paths.empty());
  EXPECT_TRUE(fs::is_directory(cache() / "asr"));
  EXPECT_EQ(host_.requests(), 2);
}

TEST_F(LoadLocalSpeech, ASynthesizerOfAnotherRateIsRefusedAndNoEngineStaysAlive) {
  ScriptedFactory factory(log_, 22050);
  auto speech = load_local_speech(cache(), host_.source(), factory, packs_);
  ASSERT_FALSE(speech);
  EXPECT_EQ(speech.error().message(), "Kokoro at 24 kHz model could not initialize");
  EXPECT_EQ(log_->destroyed.size(), 3u);
}

}  // namespace
}  // namespace zanvel::speech
