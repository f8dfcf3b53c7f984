// Writer notices on the test display: one goes after its time, or at the user's next key or click
// anywhere, and a notice replaced or hidden meanwhile is never ended late; the status chip of the
// overlay goes with it.
#include "app/writer_overlay/notice_watch.h"

#include <gtest/gtest.h>

#include "app/context/context.h"
#include "app/shell/main_loop.h"
#include "app/shell/pump_for_tests.h"
#include "app/shell/shell.h"
#include "app/windows/windows.h"
#include "app/writer_overlay/overlay.h"

// X11 last: its macros would clash with the headers above.
#include <gdk/gdkx.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace zanvel::writer_overlay {
namespace {

using namespace std::chrono_literals;
using shell::testing::pump_until;

writer::WriterViewState notice(std::string text) {
  writer::WriterViewState state;
  state.mode = writer::StatusMode{std::move(text)};
  state.anchor = desktop::Rect{100, 300, 200, 20};
  return state;
}

Display* x_display() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }

void press_shift() {
  const KeyCode shift = XKeysymToKeycode(x_display(), XK_Shift_L);
  XTestFakeKeyEvent(x_display(), shift, True, CurrentTime);
  XTestFakeKeyEvent(x_display(), shift, False, CurrentTime);
  XFlush(x_display());
}

void click_at(int x, int y) {
  XTestFakeMotionEvent(x_display(), -1, x, y, CurrentTime);
  XTestFakeButtonEvent(x_display(), 1, True, CurrentTime);
  XTestFakeButtonEvent(x_display(), 1, False, CurrentTime);
  XFlush(x_display());
}

class NoticeWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!shell::init_main_loop()) GTEST_SKIP() << "no X11 display";
  }
  std::vector<std::string> ended_;
  NoticeWatch::Dismiss record() {
    return [this](const std::string& text) { ended_.push_back(text); };
  }
};

TEST_F(NoticeWatchTest, ANoticeGoesAfterItsTimeAndAStoppedOneNever) {
  NoticeWatch watch(record(), 150ms);
  watch.follow(notice("first"));
  watch.follow(notice("first"));  // the same notice again does not start it over
  watch.follow(writer::WriterViewState{});
  watch.follow(notice("second"));
  writer::WriterViewState moved = notice("second");
  moved.anchor = desktop::Rect{110, 300, 200, 20};
  watch.follow(moved);
  ASSERT_TRUE(pump_until([&] { return !ended_.empty(); }, 5s));
  EXPECT_EQ(ended_, std::vector<std::string>{"second"});
  // Ended once: the next one is new again.
  watch.follow(notice("second"));
  ASSERT_TRUE(pump_until([&] { return ended_.size() == 2; }, 5s));
  EXPECT_EQ(ended_, (std::vector<std::string>{"second", "second"}));
}

TEST_F(NoticeWatchTest, TheNextKeyOrClickAnywhereEndsIt) {
  const struct {
    const char* what;
    std::function<void()> act;
  } cases[] = {{"key", press_shift}, {"click", [] { click_at(1500, 900); }}};
  for (const auto& c : cases) {
    ended_.clear();
    NoticeWatch watch(record(), 60s);
    watch.follow(notice(c.what));
    c.act();
    EXPECT_TRUE(pump_until([&] { return !ended_.empty(); }, 5s)) << c.what;
    EXPECT_EQ(ended_, std::vector<std::string>{c.what});
  }
}

TEST_F(NoticeWatchTest, TheStatusChipGoesAtTheNextKey) {
  auto record_ctx = context::build_context();
  ASSERT_TRUE(record_ctx);
  auto built = shell::Shell::create(context::shell_config(std::move(*record_ctx), [](auto, auto) {}));
  ASSERT_TRUE(built);
  auto app = std::move(*built);
  shell::Shell* shell = app.get();
  end_notices_with([shell](const std::string&) { store_state(*shell, writer::WriterViewState{}); });
  store_state(*app, notice("Zanvel doesn't read password fields."));
  auto chip_visible = [&] {
    auto chip = app->window(windows::kWriterLabel);
    return chip && chip->is_visible().value_or(false);
  };
  ASSERT_TRUE(pump_until(chip_visible, 5s));
  press_shift();
  EXPECT_TRUE(pump_until([&] { return !chip_visible(); }, 5s));
}

}  // namespace
}  // namespace zanvel::writer_overlay
