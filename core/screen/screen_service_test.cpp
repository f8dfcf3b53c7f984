#include "core/screen/screen_service.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/desktop/memory_ports.h"

namespace zanvel::screen {
namespace {

using desktop::PlatformDisplay;

struct DescribeCase {
  const char* name;
  std::vector<PlatformDisplay> displays;
  std::vector<std::string> descriptions;
};

TEST(DescribeDisplays, PhrasesAndOrder) {
  const std::vector<DescribeCase> cases = {
      {"left of main",
       {{"HDMI-1", {0, 0, 1920, 1080}, 1, 7}, {"DP-1", {-1920, 0, 1920, 1080}, 1, 8}},
       {"screen 1: DP-1, left of the main one", "screen 2: HDMI-1, main"}},
      {"diagonal tie is horizontal",
       {{"A", {0, 0, 100, 100}, 1, 1}, {"B", {100, -100, 100, 100}, 1, 2}},
       {"screen 1: A, main", "screen 2: B, right of the main one"}},
      {"above and below",
       {{"A", {0, 0, 100, 100}, 1, 1}, {"B", {0, -200, 100, 100}, 1, 2},
        {"C", {10, 300, 100, 100}, 1, 3}},
       {"screen 1: A, main", "screen 2: B, above the main one", "screen 3: C, below the main one"}},
      {"no display holds the origin: the leftmost is main",
       {{"R", {500, 10, 100, 100}, 1, 1}, {"L", {100, 10, 100, 100}, 1, 2}},
       {"screen 1: L, main", "screen 2: R, right of the main one"}},
      {"same left edge keeps the platform's order",
       {{"first", {0, 0, 100, 100}, 1, 1}, {"second", {0, 100, 100, 100}, 1, 2}},
       {"screen 1: first, main", "screen 2: second, below the main one"}},
  };
  for (const auto& c : cases) {
    auto list = describe_displays(c.displays);
    ASSERT_EQ(list.size(), c.descriptions.size()) << c.name;
    for (std::size_t i = 0; i < list.size(); ++i) {
      EXPECT_EQ(list[i].description, c.descriptions[i]) << c.name;
      EXPECT_EQ(list[i].number, i + 1) << c.name;
    }
  }
}

class ScreenServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    port_->set_displays({{"HDMI-1", {0, 0, 1920, 1080}, 1, 7}, {"DP-1", {1920, 0, 2560, 1440}, 1, 8}});
    port_->set_cursor(desktop::CursorPoint{10, 10});
  }
  std::shared_ptr<desktop::MemoryScreen> port_ = std::make_shared<desktop::MemoryScreen>();
  ScreenService service_{port_, std::make_shared<LassoStroke>()};
};

TEST_F(ScreenServiceTest, ChoiceHoldsUntilThePointerMovesToAnotherDisplay) {
  EXPECT_EQ(service_.target_display()->id, 7u);
  auto reply = service_.show_screen(2);
  EXPECT_EQ(reply.dump(),
            R"({"note":"The next screen image shows it. It switches back to following the pointer )"
            R"(when the pointer moves to another screen.","ok":true,"showing":"screen 2: DP-1, )"
            R"(right of the main one"})");
  EXPECT_EQ(service_.target_display()->id, 8u);
  port_->set_cursor(desktop::CursorPoint{2000, 10});
  EXPECT_EQ(service_.target_display()->id, 8u);
  port_->set_cursor(desktop::CursorPoint{10, 10});
  EXPECT_EQ(service_.target_display()->id, 7u) << "the choice ended at the earlier lookup";
}

TEST_F(ScreenServiceTest, ShowScreenZeroAndUnknownNumbers) {
  EXPECT_EQ(service_.show_screen(0).dump(), R"({"ok":true,"showing":"the screen with the pointer"})");
  EXPECT_EQ(service_.show_screen(3).dump(),
            R"({"error":"There is no screen 3; screens: screen 1: HDMI-1, main; screen 2: DP-1, )"
            R"(right of the main one"})");
  EXPECT_EQ(service_.show_screen(-1)["error"].get<std::string>().rfind("There is no screen -1;", 0),
            0u);
}

TEST_F(ScreenServiceTest, UnknownPointerDisplayStandsForTheFirst) {
  port_->set_cursor(std::nullopt);
  service_.show_screen(2);
  EXPECT_EQ(service_.target_display()->id, 8u);
}

TEST(ScreenServiceEmpty, NoDisplays) {
  auto port = std::make_shared<desktop::MemoryScreen>();
  ScreenService service(port, nullptr);
  EXPECT_EQ(service.target_display().error().message, "No display available for capture");
  EXPECT_EQ(service.show_screen(1).dump(), R"({"error":"There is no screen 1; screens: "})");
  EXPECT_EQ(service.scaled_height(1000).second, 625u);
  port->set_failure(desktop::InputActionError::failed("enumerate displays", "gone"));
  EXPECT_EQ(service.show_screen(1).dump(), R"({"error":"Could not enumerate displays."})");
  EXPECT_EQ(service.shot_geometry(), std::nullopt);
}

TEST_F(ScreenServiceTest, ScreenshotStoresLastShotAndScales) {
  port_->set_cursor(desktop::CursorPoint{2000, 10});
  auto jpeg = service_.capture_screenshot(1280, 70);
  ASSERT_TRUE(jpeg) << jpeg.error().message;
  auto decoded = decode_image(*jpeg);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, 1280u);
  EXPECT_EQ(decoded->height, 720u);
  EXPECT_EQ(service_.last_shot(), (LastShot{{1920, 0, 2560, 1440}, 2, 8}));
  EXPECT_EQ(service_.scaled_height(1000).second, 563u);
}

TEST_F(ScreenServiceTest, OverrideFileOnlyWhenAskedFor) {
  auto file = std::filesystem::path(std::getenv("ZANVEL_HOME")) / "shot.bin";
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << "not a jpeg";
  setenv("ZANVEL_SCREEN", file.c_str(), 1);
  ScreenService selftest_service(port_, nullptr, ScreenOverride::FromEnvironment);
  EXPECT_EQ(selftest_service.capture_screenshot(1280, 70).value(),
            Bytes({'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g'}));
  EXPECT_EQ(selftest_service.last_shot(), std::nullopt);
  auto normal = service_.capture_screenshot(1280, 70);
  ASSERT_TRUE(normal);
  EXPECT_NE(normal->size(), 10u);
  setenv("ZANVEL_SCREEN", (file.string() + ".missing").c_str(), 1);
  EXPECT_TRUE(selftest_service.capture_screenshot(64, 70).value().size() > 10);
  unsetenv("ZANVEL_SCREEN");
}

}  // namespace
}  // namespace zanvel::screen
