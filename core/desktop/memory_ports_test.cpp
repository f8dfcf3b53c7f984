#include "core/desktop/memory_ports.h"

#include <gtest/gtest.h>

namespace zanvel::desktop {
namespace {

TEST(InputActionErrorText, ThreeForms) {
  EXPECT_EQ(InputActionError::unavailable("pointer input", "display is not connected").message(),
            "pointer input is not available here: display is not connected");
  EXPECT_EQ(InputActionError::not_allowed("launch app").message(), "launch app was not allowed");
  EXPECT_EQ(InputActionError::failed("open url", "no handler").message(),
            "open url failed: no handler");
}

TEST(MemoryScreen, CapturesTheNamedOrPointedDisplay) {
  MemoryScreen screen;
  screen.set_displays({{"left", {0, 0, 4, 2}, 1.0, 1}, {"right", {4, 0, 2, 2}, 2.0, 2}});
  screen.set_cursor(CursorPoint{5, 1});
  const auto pointed = screen.capture_display({});
  ASSERT_TRUE(pointed.has_value());
  EXPECT_EQ(pointed->display, 2u);
  EXPECT_EQ(pointed->pixels.size(), 2u * 2u * 4u);
  EXPECT_EQ(screen.display_under_cursor().value(), std::optional<std::uint32_t>(2));
  const auto missing = screen.capture_display({9, false, false});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "capture is not available here: display is not connected");
}

TEST(MemoryDesktop, TabsAndUrls) {
  MemoryDesktop desktop;
  desktop.set_tabs({{"t1", "firefox", "Docs", "https://docs", true}});
  const auto early = desktop.switch_tab("t1");
  ASSERT_FALSE(early.has_value());
  EXPECT_EQ(early.error().message(), "switch tab failed: Unknown tab id; call list_tabs again");
  ASSERT_TRUE(desktop.list_tabs().has_value());
  EXPECT_TRUE(desktop.switch_tab("t1").has_value());
  EXPECT_EQ(desktop.active_tab(), "t1");
  EXPECT_FALSE(desktop.open_url("file:///etc/passwd").has_value());
  EXPECT_TRUE(desktop.open_url("https://example.com").has_value());
  EXPECT_EQ(desktop.opened_urls(), std::vector<std::string>{"https://example.com"});
  EXPECT_EQ(desktop.frontmost_app(), std::nullopt);
}

}  // namespace
}  // namespace zanvel::desktop
