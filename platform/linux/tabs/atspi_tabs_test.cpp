#include "platform/linux/tabs/atspi_tabs.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/linux/desktop/x11_desktop.h"
#include "platform/linux/testing/desktop_fixture.h"

namespace zanvel::platform::tabs {
namespace {

using platform::testing::DesktopFixture;

std::vector<std::string> field(const std::vector<desktop::BrowserTab>& tabs, std::string desktop::BrowserTab::*member) {
  std::vector<std::string> values;
  for (const auto& tab : tabs) values.push_back(tab.*member);
  return values;
}

TEST(BrowserTable, ProcessStemsAndShortNames) {
  AtspiTabs tabs;
  EXPECT_EQ(tabs.browser_of("msedge"), "edge");
  EXPECT_EQ(tabs.browser_of("Firefox-ESR"), "firefox");
  EXPECT_EQ(tabs.browser_of("vivaldi-bin"), "vivaldi");
  EXPECT_EQ(tabs.browser_of("chromium"), "chromium");
  EXPECT_EQ(tabs.browser_of("thorium"), std::nullopt) << "other Chromium builds are no browsers here";
  EXPECT_EQ(tabs.locate("t1").error().message(), "switch tab failed: Unknown tab id; call list_tabs again");
}

// Two fixture browser windows of three tabs each, the later one on top.
class BrowserWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    auto x = x11::XConnection::open();
    ASSERT_TRUE(x);
    tabs_ = std::make_shared<AtspiTabs>(atspi::BrowserTable{{"zanvel-desktop-fixture", "fixture"}});
    auto desktop = desktop_port::X11Desktop::create(*x, tabs_);
    ASSERT_TRUE(desktop);
    desktop_ = *desktop;
    ASSERT_TRUE(fixture_.ready());
  }

  // The listing once both windows' six tabs show, for at most 10 s.
  std::vector<desktop::BrowserTab> six_tabs() {
    std::vector<desktop::BrowserTab> tabs;
    platform::testing::wait_for_log(fixture_.log(), [&](const auto&) {
      auto listed = desktop_->list_tabs();
      tabs = listed.value_or(std::vector<desktop::BrowserTab>{});
      return tabs.size() == 6;
    });
    return tabs;
  }

  DesktopFixture fixture_{{"--browser", "Browser Lower", "lower.test/page", "l1|l2|l3", "--browser", "Browser Upper",
                           "https://upper.test/", "u1|u2|u3"}};
  std::shared_ptr<AtspiTabs> tabs_;
  std::shared_ptr<desktop_port::X11Desktop> desktop_;
};

TEST_F(BrowserWindows, ListsTopWindowFirstWithTheActiveTabsAddress) {
  auto tabs = six_tabs();
  ASSERT_EQ(tabs.size(), 6u);
  EXPECT_EQ(field(tabs, &desktop::BrowserTab::id), (std::vector<std::string>{"t1", "t2", "t3", "t4", "t5", "t6"}));
  EXPECT_EQ(field(tabs, &desktop::BrowserTab::title), (std::vector<std::string>{"u1", "u2", "u3", "l1", "l2", "l3"}));
  EXPECT_EQ(field(tabs, &desktop::BrowserTab::url),
            (std::vector<std::string>{"https://upper.test/", "", "", "lower.test/page", "", ""}));
  EXPECT_TRUE(tabs[0].active && tabs[3].active);
  EXPECT_FALSE(tabs[1].active || tabs[2].active || tabs[4].active || tabs[5].active);
  EXPECT_EQ(tabs[0].browser, "fixture");
  // A second listing numbers from t1 again.
  auto again = desktop_->list_tabs();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->front().id, "t1");
}

TEST_F(BrowserWindows, SwitchSelectsTheTabThroughItsTabList) {
  ASSERT_EQ(six_tabs().size(), 6u);
  auto switched = desktop_->switch_tab("t5");
  ASSERT_TRUE(switched) << switched.error().message();
  EXPECT_TRUE(platform::testing::wait_for_log(fixture_.log(), [](const auto& lines) {
    return std::find(lines.begin(), lines.end(), "tab Browser Lower 1") != lines.end();
  }));
  std::optional<desktop::BrowserTab> l2;
  platform::testing::wait_for_log(fixture_.log(), [&](const auto&) {
    for (const auto& tab : desktop_->list_tabs().value_or(std::vector<desktop::BrowserTab>{})) {
      if (tab.title == "l2") l2 = tab;
    }
    return l2 && l2->active;
  });
  ASSERT_TRUE(l2);
  EXPECT_TRUE(l2->active);
  EXPECT_EQ(l2->url, "lower.test/page");
}

TEST_F(BrowserWindows, StaleOrUnknownIdsAreRefused) {
  ASSERT_EQ(six_tabs().size(), 6u);
  EXPECT_EQ(desktop_->switch_tab("t9").error().message(), "switch tab failed: Unknown tab id; call list_tabs again");
  auto at = tabs_->locate("t1");
  ASSERT_TRUE(at);
  auto windows = desktop_->list_windows();
  ASSERT_TRUE(windows);
  auto upper = std::find_if(windows->begin(), windows->end(), [](const auto& w) { return w.title == "Browser Upper"; });
  ASSERT_NE(upper, windows->end());
  BrowserWindow window{upper->id, upper->pid, upper->title, "fixture"};
  const std::string gone = "switch tab failed: Tab no longer exists; call list_tabs again";
  for (const TabLocator& stale : {TabLocator{at->window_id, 0, "a tab that closed"}, TabLocator{at->window_id, 3, "u3"},
                                  TabLocator{at->window_id, -1, "u1"}}) {
    auto refused = tabs_->activate(window, stale);
    ASSERT_FALSE(refused) << stale.position;
    EXPECT_EQ(refused.error().message(), gone) << stale.position;
  }
  // A listing without browser windows keeps the ids.
  auto none = tabs_->list({});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  EXPECT_TRUE(tabs_->locate("t6"));
}

}  // namespace
}  // namespace zanvel::platform::tabs
