#include "core/speech/shared_speech.h"

#include <atomic>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/speech/scripted_speech_for_tests.h"

namespace zanvel::speech {
namespace {

using ::testing::ElementsAre;
using testing::ScriptedSpeech;

TEST(SharedSpeech, AFilledHolderRunsTheWorkAndReleasesTheEnginesWithTheLastReference) {
  ScriptedSpeech doubles;
  auto holder = SharedSpeech::filled(doubles.make({}, {}));
  auto copy = holder;
  auto rate = holder->use([](LocalSpeech& engines) { return engines.tts->sample_rate(); });
  ASSERT_TRUE(rate);
  EXPECT_EQ(*rate, kSynthesizerRate);
  holder.reset();
  EXPECT_TRUE(doubles.log->destroyed.empty());
  copy.reset();
  EXPECT_THAT(doubles.log->destroyed, ElementsAre("recognizer", "vad", "tts"));
}

TEST(SharedSpeech, AnEmptyHolderLoadsOnceOnFirstUseAndRetriesAfterAFailedLoad) {
  ScriptedSpeech doubles;
  std::atomic<int> loads{0};
  bool fail_next = true;
  auto holder = SharedSpeech::empty([&]() -> std::expected<LocalSpeech, SpeechModelError> {
    ++loads;
    if (std::exchange(fail_next, false)) return std::unexpected(SpeechModelError::download("offline"));
    return doubles.make({}, {});
  });
  auto failed = holder->use([](LocalSpeech&) {});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "model download: offline");

  std::vector<std::thread> users;
  std::atomic<int> ran{0};
  for (int i = 0; i < 4; ++i) {
    users.emplace_back([&] {
      if (holder->use([&](LocalSpeech&) { ++ran; })) return;
      ADD_FAILURE() << "use failed";
    });
  }
  for (auto& user : users) user.join();
  EXPECT_EQ(ran, 4);
  EXPECT_EQ(loads, 2);
}

}  // namespace
}  // namespace zanvel::speech
