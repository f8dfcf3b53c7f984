// The dashboard-shot plan from its arguments, each page's file, the window's cut of a capture and
// the wait for a page's ready report.
#include "app/selftest/dashboard_shot_plan.h"

#include <thread>

#include <gtest/gtest.h>

namespace zanvel::selftest::dashboard_shot {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

struct PlanCase {
  Strings args;
  Strings pages;
  std::optional<std::string> output;
  std::string appearance;
};

const Strings kEvery(kAllPages.begin(), kAllPages.end());

TEST(DashboardShotPlan, ArgumentsGivePagesOutputAndAppearance) {
  const std::vector<PlanCase> cases = {
      {{}, {"home"}, std::nullopt, "dark"},
      {{"all"}, kEvery, std::nullopt, "dark"},
      {{"ALL", "shots"}, kEvery, "shots", "dark"},
      {{"voice", "out.png"}, {"voice"}, "out.png", "dark"},
      {{"Home"}, {"home"}, std::nullopt, "dark"},
      {{"HOME"}, {"home"}, std::nullopt, "dark"},
      {{"foo.PNG"}, {"home"}, "foo.PNG", "dark"},
      {{"home", "voice"}, {"home"}, "voice", "dark"},
      {{"out/x", "memory"}, {"memory"}, "out/x", "dark"},
      {{"a\\b", "help", "later.png"}, {"help"}, "a\\b", "dark"},
      {{"--appearance", "LIGHT"}, {"home"}, std::nullopt, "light"},
      {{"--appearance", "blue"}, {"home"}, std::nullopt, "dark"},
      {{"--appearance", "light", "--appearance", "dark"}, {"home"}, std::nullopt, "light"},
      // The value is used up with the option, even when it is a page word.
      {{"--appearance", "voice"}, {"home"}, std::nullopt, "dark"},
      {{"--verbose", "timeline", "--appearance"}, {"timeline"}, std::nullopt, "dark"},
      {{"dir.d/shot"}, {"home"}, "dir.d/shot", "dark"},
  };
  for (const PlanCase& c : cases) {
    auto plan = parse_plan(c.args);
    ASSERT_TRUE(plan) << ::testing::PrintToString(c.args) << ": " << plan.error();
    EXPECT_EQ(plan->pages, c.pages) << ::testing::PrintToString(c.args);
    EXPECT_EQ(plan->output, c.output) << ::testing::PrintToString(c.args);
    EXPECT_EQ(plan->appearance, c.appearance) << ::testing::PrintToString(c.args);
  }
}

TEST(DashboardShotPlan, AnUnknownWordBeforeAnyPageIsRefusedAsTyped) {
  const std::vector<std::pair<Strings, std::string>> cases = {
      {{"foo"}, "unknown page 'foo'"},
      {{"Foo", "home"}, "unknown page 'Foo'"},
      {{".png"}, "unknown page '.png'"},
      {{".."}, "unknown page '..'"},
      {{"shot.jpg"}, "unknown page 'shot.jpg'"},
      {{"--appearance", "light", "settings"}, "unknown page 'settings'"},
  };
  for (const auto& [args, message] : cases) {
    auto plan = parse_plan(args);
    ASSERT_FALSE(plan) << ::testing::PrintToString(args);
    EXPECT_EQ(plan.error(), message);
  }
}

TEST(DashboardShotPlan, AllNamesTheThirteenPagesInShootingOrder) {
  EXPECT_EQ(kEvery, (Strings{"home", "voice", "appearance", "memory", "timeline", "reminders", "connections", "store",
                             "agents", "privacy", "account", "updates", "help"}));
}

TEST(DashboardShotPlan, AddressCarriesTheFirstPageAndTheAppearance) {
  EXPECT_EQ(window_address(*parse_plan({})), "index.html?view=dashboard&page=home&appearance=dark");
  EXPECT_EQ(window_address(*parse_plan({"all", "--appearance", "Light"})),
            "index.html?view=dashboard&page=home&appearance=light");
  EXPECT_EQ(window_address(*parse_plan({"updates"})), "index.html?view=dashboard&page=updates&appearance=dark");
}

TEST(DashboardShotPlan, ShotFilesFollowTheOutputAndThePageCount) {
  const std::filesystem::path folder = "/scratch/dashboard-shots";
  EXPECT_EQ(shot_path(*parse_plan({}), folder, "home"), folder / "home.png");
  EXPECT_EQ(shot_path(*parse_plan({"all"}), folder, "store"), folder / "store.png");
  EXPECT_EQ(shot_path(*parse_plan({"voice", "out.png"}), folder, "voice"), "out.png");
  EXPECT_EQ(shot_path(*parse_plan({"all", "shots"}), folder, "help"), std::filesystem::path("shots") / "help.png");
}

TEST(DashboardShotPlan, WindowCutIsClampedToTheCapture) {
  struct CutCase {
    std::int32_t x, y;
    std::uint32_t width, height;
    WindowCut expected;
  };
  const std::vector<CutCase> cases = {
      {100, 50, 920, 700, {100, 50, 920, 700}},
      {-8, -30, 920, 700, {0, 0, 920, 700}},
      {0, 0, 2500, 1200, {0, 0, 1920, 1080}},
  };
  for (const CutCase& c : cases) {
    const WindowCut cut = window_cut(c.x, c.y, c.width, c.height, 1920, 1080);
    EXPECT_EQ(cut.x, c.expected.x);
    EXPECT_EQ(cut.y, c.expected.y);
    EXPECT_EQ(cut.width, c.expected.width);
    EXPECT_EQ(cut.height, c.expected.height);
  }
}

TEST(DashboardShotReady, PayloadNamesItsPageOrNothing) {
  using Json = nlohmann::ordered_json;
  EXPECT_EQ(ready_page(Json{{"page", "voice"}}), "voice");
  for (const Json& payload : {Json(), Json("voice"), Json::object(), Json{{"page", 3}}, Json::array({"voice"})}) {
    EXPECT_EQ(ready_page(payload), "") << payload.dump();
  }
}

TEST(DashboardShotReady, PayloadCarriesTheStampWhenItIsOne) {
  using Json = nlohmann::ordered_json;
  const std::vector<std::pair<Json, ReadyReport>> cases = {
      {Json{{"page", "timeline"}, {"stamp", 7}}, {"timeline", 7}},
      {Json{{"page", "help"}, {"stamp", 31}}, {"help", 31}},
      {Json{{"stamp", 1}}, {"", 1}},
      {Json{{"page", "home"}}, {"home", std::nullopt}},
      {Json{{"page", "home"}, {"stamp", 0}}, {"home", std::nullopt}},
      {Json{{"page", "home"}, {"stamp", 32}}, {"home", std::nullopt}},
      {Json{{"page", "home"}, {"stamp", "7"}}, {"home", std::nullopt}},
      {Json{{"page", "home"}, {"stamp", 7.5}}, {"home", std::nullopt}},
      {Json::array({7}), {"", std::nullopt}},
  };
  for (const auto& [payload, report] : cases) EXPECT_EQ(read_ready_report(payload), report) << payload.dump();
}

TEST(DashboardShotReady, LateReportsOfOtherPagesAreDropped) {
  ReadyReports reports;
  reports.push({"home", 1});
  reports.push({"voice", 2});
  EXPECT_EQ(reports.wait_for("voice", std::chrono::steady_clock::now() + 1s), (ReadyReport{"voice", 2}));
  reports.push({"voice", 3});
  EXPECT_FALSE(reports.wait_for("memory", std::chrono::steady_clock::now() + 50ms));
  reports.push({"", std::nullopt});
  EXPECT_EQ(reports.wait_for("memory", std::chrono::steady_clock::now() + 1s), (ReadyReport{"", std::nullopt}));
}

TEST(DashboardShotReady, AReportFromAnotherThreadEndsTheWait) {
  ReadyReports reports;
  std::thread sender([&] {
    reports.push({"home", 1});
    reports.push({"appearance", 2});
  });
  EXPECT_TRUE(reports.wait_for("appearance", std::chrono::steady_clock::now() + 10s));
  sender.join();
  EXPECT_FALSE(reports.wait_for("appearance", std::chrono::steady_clock::now()));
}

}  // namespace
}  // namespace zanvel::selftest::dashboard_shot
