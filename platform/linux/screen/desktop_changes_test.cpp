#include "platform/linux/screen/desktop_changes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace zanvel::platform::screen {
namespace {

using Clock = std::chrono::steady_clock;

// Counts from `count` until the window count passes `before`, for at most two seconds.
template <typename Count>
DesktopChanges::Counts wait_for_window_change(Count count, const DesktopChanges::Counts& before) {
  const auto deadline = Clock::now() + std::chrono::seconds(2);
  DesktopChanges::Counts seen = count();
  while (seen.windows == before.windows && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    seen = count();
  }
  return seen;
}

// A reply wakes the reader for data that is no event, after which it keeps off the socket for a
// while; it must come back and count what arrived meanwhile.
TEST(DesktopChanges, TheReaderCountsAChangeMadeRightAfterARoundTrip) {
  auto watched = x11::XConnection::open();
  auto other = x11::XConnection::open();
  ASSERT_TRUE(watched && other);
  DesktopChanges changes(*watched);
  ASSERT_TRUE(changes.watching());
  for (int round = 0; round < 2; ++round) {
    const DesktopChanges::Counts before = changes.read_arrived();
    (*watched)->sync();
    xcb_window_t window = xcb_generate_id((*other)->get());
    std::uint32_t override_redirect = 1;
    xcb_create_window((*other)->get(), XCB_COPY_FROM_PARENT, window, (*other)->root(), 10, 10, 20, 20, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT,
                      &override_redirect);
    xcb_map_window((*other)->get(), window);
    (*other)->sync();
    auto seen = wait_for_window_change([&] { return changes.catch_up(); }, before);
    EXPECT_GT(seen.windows, before.windows) << "round " << round << ": no reply came to bring it";
    EXPECT_EQ(seen.monitors, before.monitors);
    xcb_destroy_window((*other)->get(), window);
    (*other)->sync();
  }
}

}  // namespace
}  // namespace zanvel::platform::screen
