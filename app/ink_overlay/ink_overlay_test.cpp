// The ink sink's payloads and its reset at the start of each drawing, over a shell of the
// application context (the page's reports are fed to its page state directly).
#include "app/ink_overlay/ink_overlay.h"

#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "app/context/context_shell_for_tests.h"
#include "app/shell/pump_for_tests.h"
#include "app/windows/windows.h"
#include "core/desktop/memory_ports.h"

// GTK last: its X11 headers define macros that clash with the headers above.
#include "app/windows/shown_while_loading_for_tests.h"
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace zanvel::ink_overlay {
namespace {

// Whether a click at (x, y) on the screen lands on `window` or on a window that holds it (a
// window manager's frame), as the X server picks the window under the pointer.
bool click_lands_on(std::uint64_t window, int x, int y) {
  Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
  const Window root = DefaultRootWindow(display);
  int at_x = 0, at_y = 0;
  Window child = 0;
  XTranslateCoordinates(display, root, root, x, y, &at_x, &at_y, &child);
  for (Window up = static_cast<Window>(window); up != 0 && up != root;) {
    if (up == child) return true;
    Window up_root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, up, &up_root, &parent, &children, &count) == 0) break;
    if (children != nullptr) XFree(children);
    up = parent;
  }
  return false;
}

using screen::lessons::BrightnessGrid;
using screen::lessons::InkBegin;

TEST(InkPayloads, BeginKeepsItsKeyOrderAndWritesAMissingGridAsNull) {
  EXPECT_EQ(begin_payload({1000, 1000, "#38b6ff", true, std::nullopt}).dump(),
            R"({"w":1000,"h":1000,"ink":"#38b6ff","spoken":true,"brightness":null})");
  EXPECT_EQ(begin_payload({4, 3, "#fff", false, BrightnessGrid{2, 1, {0, 255}}}).dump(),
            R"({"w":4,"h":3,"ink":"#fff","spoken":false,"brightness":{"cols":2,"rows":1,"values":[0,255]}})");
}

class InkSinkTest : public context::testing::ContextShellRuntimeTest {
 protected:
  void SetUp() override {
    ContextShellRuntimeTest::SetUp();
    if (!ready()) return;
    app_ = selftest::AppHandle::attach(*shell_);
    screen::DisplayInfo display;
    display.id = 7;
    sink_ = std::make_unique<WindowInkSink>(*app_, display, std::vector<std::uint64_t>{},
                                            std::make_shared<desktop::MemoryScreen>(), page_, *runtime_);
  }
  void TearDown() override {
    sink_.reset();
    if (app_) app_->release();
  }

  std::optional<selftest::AppHandle> app_;
  std::shared_ptr<ink::InkPageState> page_ = std::make_shared<ink::InkPageState>();
  std::unique_ptr<WindowInkSink> sink_;
};

TEST_F(InkSinkTest, BeginForgetsTheLastDrawingsReportsAndFailsOnceTheAppIsGone) {
  if (!ready()) return;
  EXPECT_FALSE(sink_->begin({10, 10, "#38b6ff", false, std::nullopt})) << "no window to send to";
  ASSERT_TRUE(windows::create_overlay_window(*shell_, kInkLabel, "index.html?view=ink", 100, 100));
  EXPECT_EQ(sink_->debug_name(), "WindowInkSink { ready: false }");
  ink::on_lines_event(*page_, R"({"lines":["old"]})");
  ink::on_done_event(*page_, R"({"errors":[]})");
  EXPECT_TRUE(sink_->begin({10, 10, "#38b6ff", false, std::nullopt}));
  EXPECT_TRUE(page_->lines().empty());
  EXPECT_FALSE(page_->run_result());

  ink::on_ready_event(*page_, "");
  EXPECT_EQ(sink_->debug_name(), "WindowInkSink { ready: true }");
  app_->release();
  EXPECT_FALSE(sink_->begin({10, 10, "#38b6ff", false, std::nullopt}));
  sink_->feed("ring(1, 2, 3);\n", true);  // dropped without a word
}

TEST_F(InkSinkTest, BeginFailsFromTheEndOfThePagesWebProcessUntilThePageIsReadyAgain) {
  if (!ready()) return;
  ASSERT_TRUE(windows::create_overlay_window(*shell_, kInkLabel, "index.html?view=ink", 100, 100));
  ink::on_ready_event(*page_, "");
  page_->page_ended("it crashed");
  EXPECT_FALSE(sink_->begin({10, 10, "#38b6ff", false, std::nullopt}));
  ink::on_ready_event(*page_, "");
  EXPECT_TRUE(sink_->begin({10, 10, "#38b6ff", false, std::nullopt}));
}

// The ink page of the real bundle in its own web process: a drawing in flight when that process
// ends is answered at once (well before its own limit) with the error that says so, and once the
// page has loaded again the next drawing draws.
TEST_F(InkSinkTest, ADrawingWhoseWebProcessEndsFailsAtOnceAndTheNextOneDraws) {
  if (!ready()) return;
  using namespace std::chrono_literals;
  screen::DisplayInfo display;
  display.id = 1;
  display.rect = {0, 0, 320, 200};
  auto opened = open_here(*shell_, *app_, display, std::make_shared<desktop::MemoryScreen>(), *runtime_);
  ASSERT_TRUE(opened) << opened.error();
  WindowInkSink& sink = **opened;
  const auto on_runtime = [this](boost::asio::awaitable<std::optional<std::vector<std::string>>> work) {
    return std::async(std::launch::async, [this, work = std::move(work)]() mutable {
      return runtime_->block_on(std::move(work));
    });
  };
  const auto answered = [](const auto& future) { return future.wait_for(0s) == std::future_status::ready; };
  ASSERT_TRUE(shell::testing::pump_until([&] { return sink.page().ready(); }, 30s)) << "the ink page never got ready";

  ASSERT_TRUE(sink.begin({320, 200, "#38b6ff", false, std::nullopt}));
  sink.feed("while (true) {}\n", true);
  auto lost = on_runtime(sink.done(10min));
  webkit_web_view_terminate_web_process(shell_->window(kInkLabel)->web_view());
  ASSERT_TRUE(shell::testing::pump_until([&] { return answered(lost); }, 60s)) << "the drawing was never answered";
  EXPECT_EQ(lost.get(), std::vector<std::string>{ink::page_ended_error("it was ended")});

  ASSERT_TRUE(shell::testing::pump_until([&] { return sink.page().ready(); }, 30s)) << "the ink page did not load again";
  ASSERT_TRUE(sink.begin({320, 200, "#38b6ff", false, std::nullopt}));
  sink.feed("dot(2, 2);\n", true);
  auto next = on_runtime(sink.done(60s));
  ASSERT_TRUE(shell::testing::pump_until([&] { return answered(next); }, 90s));
  EXPECT_EQ(next.get(), std::vector<std::string>{});
}

// A mapped view's first draw waits on the web process while the page's files are served on the
// main thread: the ink window is shown once its page has loaded.
TEST_F(InkSinkTest, TheInkWindowIsShownOnceItsPageHasLoaded) {
  if (!ready()) return;
  shell::testing::ShownWhileLoading loading(*shell_, assets_, std::string(kInkLabel));
  screen::DisplayInfo display;
  display.id = 2;
  display.rect = {0, 0, 320, 200};
  auto opened = open_here(*shell_, *app_, display, std::make_shared<desktop::MemoryScreen>(), *runtime_);
  ASSERT_TRUE(opened) << opened.error();
  auto window = shell_->window(kInkLabel);
  ASSERT_NE(window, nullptr);
  loading.watch(window);
  EXPECT_FALSE(window->is_visible().value_or(true)) << "shown before its page loaded";
  ASSERT_TRUE(shell::testing::pump_until([&] { return loading.finished(); }, std::chrono::seconds(30))) << "never loaded";
  EXPECT_EQ(loading.faults(), "");
}

TEST_F(InkSinkTest, OpenCoversTheDisplayWithTheInkWindowAndFailsWithoutTheApp) {
  if (!ready()) return;
  screen::DisplayInfo display;
  display.id = 3;
  display.rect = {40, 30, 320, 200};
  std::optional<std::expected<std::shared_ptr<WindowInkSink>, std::string>> opened;
  std::thread opener([&] { opened = open(*app_, display, std::make_shared<desktop::MemoryScreen>(), *runtime_); });
  ASSERT_TRUE(shell::testing::pump_until([&] { return opened.has_value(); }, std::chrono::seconds(10)));
  opener.join();
  ASSERT_TRUE(*opened) << opened->error();
  EXPECT_EQ((**opened)->display_id(), "3");
  auto window = shell_->window(kInkLabel);
  ASSERT_NE(window, nullptr);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window->gtk_window())), "Zanvel Ink");
  EXPECT_TRUE(window->current_url().value_or("").ends_with("index.html?view=ink"));
  ASSERT_TRUE(shell::testing::pump_until([&] {
    auto at = window->outer_position();
    auto size = window->inner_size();
    return at && size && at->x == 40 && at->y == 30 && size->width == 320 && size->height == 200;
  }, std::chrono::seconds(3)));
  ASSERT_TRUE(shell::testing::pump_until([&] { return window->is_visible().value_or(false); }, std::chrono::seconds(30)));
  EXPECT_FALSE(click_lands_on(*window->native_handle(), 100, 100)) << "clicks go through to the desktop";

  app_->release();
  auto refused = open(*app_, display, std::make_shared<desktop::MemoryScreen>(), *runtime_);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "schedule ink listeners: the event loop is not running");
}

}  // namespace
}  // namespace zanvel::ink_overlay
