#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "app/windows/onboarding_window.h"
#include "app/windows/windows.h"

namespace zanvel::windows {
namespace {

TEST(WindowSettings, ChatWindowIsADecoratedResizableFocusedWindow) {
  shell::WindowSettings chat = chat_window_settings();
  EXPECT_EQ(chat.label, "chat");
  EXPECT_EQ(chat.url, "zanvel-app://localhost/index.html?view=chat");
  EXPECT_EQ(chat.title, "Zanvel Chat");
  EXPECT_EQ(chat.size.width, 820);
  EXPECT_EQ(chat.size.height, 640);
  ASSERT_TRUE(chat.min_size.has_value());
  EXPECT_EQ(chat.min_size->width, 520);
  EXPECT_EQ(chat.min_size->height, 440);
  EXPECT_TRUE(chat.resizable && chat.decorated && chat.focused && chat.visible);
  EXPECT_FALSE(chat.transparent || chat.always_on_top || chat.skip_taskbar);
  EXPECT_EQ(chat.web_process_group, kClosableWindowsProcess);
}

TEST(WindowSettings, OverlaysAreHiddenClearTopmostAndOutOfTheTaskbar) {
  struct Case {
    const char* label;
    const char* page;
    int width;
    int height;
  };
  const Case cases[] = {
      {"cursor-halo", "index.html?view=cursor-halo", 240, 240},
      {"hoop", "index.html?view=hoop", 124, 236},
      {"field-face", "index.html?view=field-face", 28, 18},
  };
  for (const auto& c : cases) {
    shell::WindowSettings overlay = overlay_window_settings(c.label, c.page, c.width, c.height);
    EXPECT_EQ(overlay.label, c.label);
    EXPECT_EQ(overlay.title, std::string("Zanvel ") + c.label);
    EXPECT_EQ(overlay.url, std::string("zanvel-app://localhost/") + c.page);
    EXPECT_EQ(overlay.size.width, c.width);
    EXPECT_EQ(overlay.size.height, c.height);
    EXPECT_TRUE(overlay.skip_taskbar && overlay.transparent && overlay.always_on_top) << c.label;
    EXPECT_FALSE(overlay.shadow || overlay.resizable || overlay.visible || overlay.decorated || overlay.focused)
        << c.label;
    EXPECT_FALSE(overlay.own_web_process) << c.label;
    EXPECT_TRUE(overlay.web_process_group.empty()) << c.label;
  }
  EXPECT_TRUE(overlay_window_settings("ink", "index.html?view=ink", 100, 100).own_web_process);
}

TEST(WindowSettings, DashboardTestWindowAndFixtureWindow) {
  shell::WindowSettings dashboard = dashboard_test_window_settings("index.html?view=dashboard&page=home");
  EXPECT_EQ(dashboard.label, "dashboard");
  EXPECT_EQ(dashboard.title, "Zanvel Dashboard");
  EXPECT_EQ(dashboard.size.width, 920);
  EXPECT_EQ(dashboard.size.height, 700);
  EXPECT_TRUE(dashboard.decorated && dashboard.visible);
  EXPECT_FALSE(dashboard.focused);

  struct Case {
    double scale;
    int logical_width;
    int logical_x;
  };
  const Case cases[] = {{2.0, 200, 50}, {1.0, 400, 100}, {0.0, 400, 100}, {-3.0, 400, 100}};
  for (const auto& c : cases) {
    shell::WindowSettings fixture = overlay_fixture_settings("fixture://localhost/", {100, 60, 400, 300}, c.scale);
    EXPECT_EQ(fixture.label, "overlay-fixture");
    EXPECT_EQ(fixture.title, "Zanvel Overlay Fixture");
    EXPECT_EQ(fixture.size.width, c.logical_width) << c.scale;
    ASSERT_TRUE(fixture.position.has_value());
    EXPECT_EQ(fixture.position->x, c.logical_x) << c.scale;
    ASSERT_TRUE(fixture.background.has_value());
    EXPECT_EQ(fixture.background->red, 255);
    EXPECT_EQ(fixture.background->green, 0);
    EXPECT_EQ(fixture.background->blue, 255);
    EXPECT_FALSE(fixture.decorated || fixture.shadow);
    EXPECT_TRUE(fixture.skip_taskbar);
  }
}

TEST(WindowPlacement, CoordinatesRoundHalvesAwayFromZeroAndClamp) {
  struct Case {
    double value;
    std::int32_t expected;
  };
  const Case cases[] = {
      {3.5, 4},
      {-2.5, -3},
      {2.4, 2},
      {-0.4, 0},
      {std::nan(""), 0},
      {1e12, std::numeric_limits<std::int32_t>::max()},
      {-1e12, std::numeric_limits<std::int32_t>::min()},
      {std::numeric_limits<double>::infinity(), std::numeric_limits<std::int32_t>::max()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_physical_coordinate(c.value), c.expected) << c.value;
  }
}

TEST(OnboardingWindow, SizeFollowsStageStepAndJumper) {
  struct Case {
    OnboardingStage stage;
    PreSignInStep step;
    bool clean;
    bool jumper;
    int width;
    int height;
  };
  const Case cases[] = {
      {OnboardingStage::TourInvite, PreSignInStep::WhatIsZanvel, false, false, 476, 366},
      {OnboardingStage::TourInvite, PreSignInStep::WhatIsZanvel, false, true, 476, 418},
      {OnboardingStage::TourInvite, PreSignInStep::WhatIsZanvel, true, true, 476, 366},
      {OnboardingStage::NotchPermissions, PreSignInStep::WhatIsZanvel, false, false, 536, 586},
      {OnboardingStage::Tutorial, PreSignInStep::WhatIsZanvel, false, false, 556, 566},
      {OnboardingStage::Completed, PreSignInStep::WhatIsZanvel, false, false, 516, 476},
      {OnboardingStage::PreSignIn, PreSignInStep::WhatIsZanvel, false, false, 496, 476},
      {OnboardingStage::PreSignIn, PreSignInStep::ZanvelGetsLost, false, false, 496, 496},
      {OnboardingStage::PreSignIn, PreSignInStep::WhereHeardAbout, false, false, 496, 556},
      {OnboardingStage::PreSignIn, PreSignInStep::PickVoiceLanguage, false, false, 496, 616},
      {OnboardingStage::PreSignIn, PreSignInStep::SkillSelection, false, true, 496, 668},
      {OnboardingStage::PreSignIn, PreSignInStep::ReadyToStart, false, false, 496, 556},
  };
  for (const auto& c : cases) {
    OnboardingWindowRequest request{c.stage, c.step, std::nullopt, c.clean, c.jumper};
    shell::Size size = onboarding_window_size(request);
    EXPECT_EQ(size.width, c.width) << static_cast<int>(c.stage) << "/" << static_cast<int>(c.step);
    EXPECT_EQ(size.height, c.height) << static_cast<int>(c.stage) << "/" << static_cast<int>(c.step);
  }
}

TEST(OnboardingWindow, PagePutsTheStepBeforeCleanOrJumper) {
  struct Case {
    std::optional<std::string> step;
    bool clean;
    bool jumper;
    const char* page;
  };
  const Case cases[] = {
      {std::nullopt, false, false, "index.html?view=onboarding"},
      {"micCheck", false, true, "index.html?view=onboarding&step=micCheck&jumper=1"},
      {std::nullopt, true, true, "index.html?view=onboarding&clean=1"},
      {"finale", true, false, "index.html?view=onboarding&step=finale&clean=1"},
      {"whatIsZanvel", false, false, "index.html?view=onboarding&step=whatIsZanvel"},
  };
  for (const auto& c : cases) {
    OnboardingWindowRequest request;
    request.jump_step = c.step;
    request.clean = c.clean;
    request.jumper = c.jumper;
    auto page = onboarding_page(request);
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(*page, c.page);
  }
  OnboardingWindowRequest unknown;
  unknown.jump_step = "micCheck&clean=1";
  auto refused = onboarding_page(unknown);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, "unknown onboarding step: micCheck&clean=1");
}

}  // namespace
}  // namespace zanvel::windows
