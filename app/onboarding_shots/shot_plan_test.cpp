#include "app/onboarding_shots/shot_plan.h"

#include <gtest/gtest.h>

#include <thread>

namespace zanvel::selftest::onboarding_shots {
namespace {

using namespace std::chrono_literals;

TEST(OnboardingShotPlan, WalksTwentyEightStepsAndShootsTheTourTwice) {
  const auto& steps = planned_steps();
  std::size_t tutorial = 0;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (steps[i].tutorial) {
      ++tutorial;
      EXPECT_GE(i, kFirstTutorialIndex);
      EXPECT_LT(i, kFirstTutorialIndex + 13);
    }
  }
  EXPECT_EQ(tutorial, 13u);
  EXPECT_EQ(steps.size() + tutorial, kShotCount);
  EXPECT_EQ(steps.front().name, "whatIsZanvel");
  EXPECT_EQ(steps[kFirstTutorialIndex].name, "micCheck");
  EXPECT_EQ(steps.back().name, "completed");
}

TEST(OnboardingShotPlan, SizesEachStage) {
  struct Case {
    std::string_view kind;
    std::string_view step;
    std::optional<LogicalSize> size;
  };
  const Case cases[] = {
      {"preSignIn", "whatIsZanvel", LogicalSize{496, 476}},
      {"preSignIn", "pickVoiceLanguage", LogicalSize{496, 616}},
      {"preSignIn", "readyToStart", LogicalSize{496, 556}},
      {"notchPermissions", "", LogicalSize{536, 586}},
      {"tourInvite", "", LogicalSize{476, 366}},
      {"tutorial", "micCheck", LogicalSize{556, 566}},
      {"completed", "", LogicalSize{516, 476}},
      {"preSignIn", "micCheck", std::nullopt},
      {"somewhere", "", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(window_size(c.kind, c.step), c.size) << c.kind << " " << c.step;
}

TEST(OnboardingShotPlan, TakesTheFolderFromOutsideTheSettingPairs) {
  const std::filesystem::path home = "/h";
  struct Case {
    std::vector<std::string> args;
    std::filesystem::path folder;
  };
  const Case cases[] = {
      {{}, "/h/onboarding-shots"},
      {{"out"}, "out"},
      {{"-x", "out"}, "/h/onboarding-shots"},
      {{"-x", "out", "shots"}, "shots"},
      {{"--flag", "out"}, "out"},
      {{"-x"}, "/h/onboarding-shots"},
      {{"", "out"}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(shots_folder(c.args, home), c.folder) << testing::PrintToString(c.args);
}

TEST(OnboardingShotPlan, HashesSizeThenPixels) {
  const std::vector<std::uint8_t> pixels = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(hash_hex(frame_hash(2, 1, pixels)), "f86dd2cd636ccf86");
  EXPECT_EQ(hash_hex(frame_hash(0, 0, {})), "a8c7f832281a39c5");
  EXPECT_NE(frame_hash(2, 1, pixels), frame_hash(1, 2, pixels));
  EXPECT_EQ(hash_hex(0x1f), "000000000000001f");
}

TEST(OnboardingShotPlan, CropsTheInsideRelativeToTheDisplay) {
  // A window on a second display right of a 1920 px one, its inside 30 px below its frame.
  EXPECT_EQ(window_crop({.inner_x = 2020, .inner_y = 130, .inner_width = 496, .inner_height = 476,
                         .display_x = 1920, .display_y = 0},
                        1280, 1024),
            (CropRect{100, 130, 496, 476}));
  // Partly off the display's top-left corner, and larger than the capture.
  EXPECT_EQ(window_crop({.inner_x = -20, .inner_y = 5, .inner_width = 900, .inner_height = 700,
                         .display_x = 0, .display_y = 10},
                        800, 600),
            (CropRect{0, 0, 800, 600}));
}

TEST(OnboardingReadyWait, DiscardsOtherReportsAndTakesTheWantedOne) {
  ReadyChannel channel;
  channel.send({"whatIsZanvel", false, 3});
  channel.send({"micCheck", false, 4});
  channel.send({"micCheck", true, 5});
  // The wanted report comes back whole: its stamp is what the shot waits to see.
  EXPECT_EQ(wait_ready(channel, "micCheck", true, 5s), (ReadyReport{"micCheck", true, 5}));
  // The earlier reports were discarded, not kept for later.
  EXPECT_EQ(wait_ready(channel, "micCheck", false, 0s).error(),
            "timed out waiting for onboarding-ready step=micCheck completed=false");
}

TEST(OnboardingReadyWait, WakesForAReportSentWhileWaitingAndStopsWhenClosed) {
  ReadyChannel channel;
  std::thread sender([&channel] {
    std::this_thread::sleep_for(20ms);
    channel.send({"finale", true});
  });
  EXPECT_TRUE(wait_ready(channel, "finale", true, 10s).has_value());
  sender.join();
  channel.close();
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(wait_ready(channel, "finale", true, 10s).has_value());
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

}  // namespace
}  // namespace zanvel::selftest::onboarding_shots
