#include "core/screen/desktop_tools.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <mutex>

#include "core/desktop/memory_ports.h"
#include "core/runtime/testing.h"
#include "core/screen/desktop_format.h"

namespace zanvel::screen {
namespace {

using nlohmann::json;
using desktop::AppEntry;
using desktop::WindowInfo;

TEST(NormaliseAppName, KeepsLettersAndDigitsLowerCased) {
  EXPECT_EQ(normalise_app_name("Visual Studio Code!"), "visualstudiocode");
  EXPECT_EQ(normalise_app_name("google-chrome"), "googlechrome");
  EXPECT_EQ(normalise_app_name("Écran 2"), "écran2");
  EXPECT_EQ(normalise_app_name(" -!? "), "");
}

struct OpenAppCase {
  const char* request;
  std::vector<std::string> apps;
  std::vector<std::string> running;
  std::string reply;
};

TEST(OpenAppTool, ChoosesByTheFirstRuleThatDecides) {
  const std::vector<OpenAppCase> cases = {
      {"Visual Studio Code!", {"Visual Studio Code", "Code"}, {}, R"({"ok":true,"opened":"Visual Studio Code"})"},
      {"code", {"Code", "Visual Studio Code"}, {}, R"({"ok":true,"opened":"Code"})"},
      {"note", {"Notepad", "OneNote"}, {"notepad"}, R"({"ok":true,"opened":"Notepad"})"},
      {"note", {"Notepad", "OneNote"}, {},
       R"({"matches":["Notepad","OneNote"],"note":"Several installed apps match \"note\"; nothing was )"
       R"(opened. Call open_app again with the full name of the one meant."})"},
      {"note", {"Notepad", "OneNote"}, {"Notepad", "onenote"},
       R"({"matches":["Notepad","OneNote"],"note":"Several installed apps match \"note\"; nothing was )"
       R"(opened. Call open_app again with the full name of the one meant."})"},
      {"calc", {"Calculator", "Paint"}, {}, R"({"ok":true,"opened":"Calculator"})"},
      {"zzz", {"Calculator"}, {}, R"({"error":"No installed app matches \"zzz\"."})"},
      {"  !! ", {"Calculator"}, {}, R"({"error":"Name the app to open."})"},
  };
  for (const auto& c : cases) {
    desktop::MemoryDesktop desktop;
    std::vector<AppEntry> apps;
    for (const auto& name : c.apps) apps.push_back({name, "/apps/" + name});
    desktop.set_apps(apps);
    std::vector<WindowInfo> windows;
    for (const auto& app : c.running) windows.push_back({std::nullopt, "0x1", app, "t", 1});
    desktop.set_windows(windows);
    EXPECT_EQ(open_app_tool(desktop, c.request).dump(), c.reply) << c.request;
  }
}

TEST(DescribeOpenWindows, LinesMarkersCutsAndScreens) {
  auto screen_port = std::make_shared<desktop::MemoryScreen>();
  screen_port->set_displays({{"A", {0, 0, 100, 100}, 1, 1}, {"B", {100, 0, 100, 100}, 1, 2}});
  screen_port->set_cursor(desktop::CursorPoint{150, 50});
  ScreenService screen(screen_port, nullptr);
  desktop::MemoryDesktop desktop;
  std::vector<WindowInfo> windows;
  for (int i = 0; i < 20; ++i) {
    windows.push_back({desktop::Rect{0, 0, 10, 10}, "0x1", "many", "w" + std::to_string(i), 1});
  }
  windows.push_back({desktop::Rect{110, 0, 10, 10}, "0x2", "editor",
                     "  a\tlong\n\ntitle " + std::string(100, 'x'), 2, true});
  windows.push_back({desktop::Rect{0, 0, 10, 10}, "0x3", "editor", "min", 2, false, true});
  windows.push_back({desktop::Rect{500, 500, 10, 10}, "0x4", "ghost", "off", 3, false, false, true});
  desktop.set_windows(windows);
  json reply = describe_open_windows(screen, desktop);
  EXPECT_EQ(reply["screen_in_view"], 2);
  EXPECT_EQ(reply["screens"], json({"screen 1: A, main", "screen 2: B, right of the main one"}));
  ASSERT_EQ(reply["apps"].size(), 3u);
  EXPECT_EQ(reply["apps"][0], "editor (frontmost): \"a long title " + std::string(57, 'x') +
                                  "\" on screen 2; \"min\" minimized");
  EXPECT_EQ(reply["apps"][1], "ghost (hidden): \"off\"") << "a centre on no display gets no suffix";
  std::string many = reply["apps"][2];
  EXPECT_NE(many.find("\"w11\" on screen 1"), std::string::npos);
  EXPECT_EQ(many.find("w12"), std::string::npos) << "at most 12 windows an app";
}

TEST(DescribeBrowserTabs, GroupsCutsAndNotes) {
  desktop::MemoryDesktop desktop;
  desktop.set_tabs({});
  EXPECT_EQ(describe_browser_tabs(desktop).dump(),
            R"({"note":"No supported browser is running or no tabs are readable."})");
  std::vector<desktop::BrowserTab> tabs;
  for (int i = 0; i < 300; ++i) tabs.push_back({"t" + std::to_string(i), "Chrome", "Tab", "https://x", i == 0});
  tabs[1] = {"t1", "Firefox", std::string(90, 'y'), "", false};
  desktop.set_tabs(tabs);
  json reply = describe_browser_tabs(desktop);
  EXPECT_EQ(reply["chrome_tabs"].size(), 249u);
  EXPECT_EQ(reply["chrome_tabs"][0], "tab t0 (active in its window): Tab | https://x");
  EXPECT_EQ(reply["firefox_tabs"][0], "tab t1: " + std::string(80, 'y'));
}

TEST(ScreenNumberArg, NumbersAndEverythingElse) {
  struct Case {
    json args;
    std::int32_t number;
  };
  for (const Case& c : {Case{{{"screen", 2.9}}, 2}, Case{{{"screen", "2"}}, 0}, Case{json::object(), 0},
                        Case{{{"screen", 5000000000}}, 0}, Case{{{"screen", -3}}, -3},
                        Case{{{"screen", 18446744073709551615u}}, 0}, Case{json::array(), 0}}) {
    EXPECT_EQ(screen_number_arg(c.args), c.number) << c.args.dump();
  }
}

class ScreenToolsTest : public runtime::testing::RuntimeFixture {
 protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    screen_port_->set_displays({{"A", {0, 0, 64, 36}, 1, 1}});
    desktop_->set_apps({{"Calculator", "/calc"}});
    tools_ = std::make_unique<ScreenTools>(*runtime_, std::make_shared<ScreenService>(screen_port_, nullptr),
                                           desktop_);
  }
  json call(std::string name, json args = json::object()) {
    auto reply = runtime::testing::run_bounded(*runtime_, tools_->call(std::move(name), std::move(args)));
    EXPECT_TRUE(reply) << reply.error();
    return reply ? *reply : json();
  }

  std::shared_ptr<desktop::MemoryScreen> screen_port_ = std::make_shared<desktop::MemoryScreen>();
  std::shared_ptr<desktop::MemoryDesktop> desktop_ = std::make_shared<desktop::MemoryDesktop>();
  std::unique_ptr<ScreenTools> tools_;
};

TEST_F(ScreenToolsTest, NamesAndFixedReplies) {
  EXPECT_TRUE(ScreenTools::handles("draw"));
  EXPECT_FALSE(ScreenTools::handles("Draw"));
  EXPECT_EQ(call("Draw").dump(), R"({"error":"Unknown screen tool Draw"})");
  EXPECT_EQ(call("look_at_screen", json::array()).dump(), R"({"ok":true})");
  EXPECT_EQ(call("draw", {{"request", "a cat"}}).dump(),
            R"({"error":"Drawing is off: Zanvel's drawing engine is not installed."})");
  EXPECT_EQ(call("show_screen", {{"screen", 1.5}})["showing"], "screen 1: A, main");
}

TEST_F(ScreenToolsTest, FrontAddedAfterActionsThatSucceed) {
  desktop_->set_frontmost("calculator");
  EXPECT_EQ(call("open_app", {{"name", "calc"}}).dump(),
            R"({"front":"calculator","ok":true,"opened":"Calculator"})");
  EXPECT_EQ(call("open_app", {{"name", 3}}).dump(), R"({"error":"Name the app to open."})");
  desktop_->set_frontmost(std::nullopt);
  EXPECT_EQ(call("open_url", {{"url", "https://example.com"}}).dump(), R"({"front":"unknown","ok":true})");
  EXPECT_EQ(desktop_->launched_apps().size(), 1u);
}

// Records the name of the thread each port call runs on.
class ThreadRecordingDesktop : public desktop::MemoryDesktop {
 public:
  std::vector<AppEntry> installed_apps() override {
    record();
    return MemoryDesktop::installed_apps();
  }
  std::optional<std::string> frontmost_app() override {
    record();
    return MemoryDesktop::frontmost_app();
  }
  std::vector<std::string> threads() {
    std::lock_guard lock(mutex_);
    return threads_;
  }

 private:
  void record() {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    std::lock_guard lock(mutex_);
    threads_.push_back(name);
  }
  std::mutex mutex_;
  std::vector<std::string> threads_;
};

TEST_F(ScreenToolsTest, PortCallsRunOnTheBlockingPool) {
  auto recording = std::make_shared<ThreadRecordingDesktop>();
  ScreenTools tools(*runtime_, std::make_shared<ScreenService>(screen_port_, nullptr), recording);
  auto reply = runtime::testing::run_bounded(*runtime_, tools.call("open_app", {{"name", "calc"}}));
  ASSERT_TRUE(reply);
  auto threads = recording->threads();
  ASSERT_EQ(threads.size(), 2u);
  for (const auto& name : threads) EXPECT_EQ(name.rfind("zanvel-blk", 0), 0u) << name;
}

}  // namespace
}  // namespace zanvel::screen
