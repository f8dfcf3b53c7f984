// The assistant's own windows and how captures leave them out. Own windows are the mapped
// top-level windows whose client carries this process's _NET_WM_PID, less the fixture windows
// that self-tests register to stay visible. With a compositing manager they are recomposed away
// from the other windows' Composite pixmaps, so nothing on screen changes; without one they are
// unmapped for the grab and mapped again, reference-counted across concurrent captures so that
// no capture shows a window another one hid. Safe from any thread.
#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/linux/screen/root_grab.h"
#include "platform/linux/x11/connection.h"

namespace zanvel::platform::screen {

// Windows (client or top-level ids) that captures keep visible although they are our own.
void register_fixture_window(std::uint32_t window);
void unregister_fixture_window(std::uint32_t window);
bool is_fixture_window(std::uint32_t window);
// Grows with every register and unregister, so kept window lists know when to look again.
std::uint64_t fixture_window_changes();

struct TopWindow {
  xcb_window_t window = XCB_NONE;
  std::int32_t x = 0;  // root pixels, border included
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t depth = 24;
  bool own = false;
};

// The viewable top-level windows, bottom to top.
std::vector<TopWindow> viewable_top_windows(x11::XConnection& x, std::uint32_t own_pid);

// Whether a compositing manager runs and the root's background picture, both asked at
// construction without waiting, so that their answers arrive with the next reply awaited.
class CompositionQuery {
 public:
  explicit CompositionQuery(x11::XConnection& x);
  ~CompositionQuery();
  CompositionQuery(const CompositionQuery&) = delete;
  CompositionQuery& operator=(const CompositionQuery&) = delete;

  bool compositor_running();
  // The root pixmap that desktop tools set (_XROOTPMAP_ID), if any.
  std::optional<std::uint32_t> background_picture();

 private:
  x11::XConnection& x_;
  std::optional<xcb_get_selection_owner_cookie_t> owner_;
  std::optional<xcb_get_property_cookie_t> picture_;
};

bool compositor_running(x11::XConnection& x);

// Repaints the part of `rgba` (the area `area` of the root) that own windows cover from the
// Composite pixmaps of the other windows in stacking order, over the root background
// (`background`, or grey without one).
void recompose_without_own(x11::XConnection& x, RootGrabber& grabber,
                           const std::vector<TopWindow>& windows, const RootArea& area,
                           std::optional<std::uint32_t> background, desktop::PixelBytes& rgba);

// Unmaps own windows for the life of the value (the first holder unmaps, the last maps again).
class OwnWindowsHidden {
 public:
  OwnWindowsHidden(x11::XConnection& x, const std::vector<TopWindow>& windows);
  ~OwnWindowsHidden();
  OwnWindowsHidden(const OwnWindowsHidden&) = delete;
  OwnWindowsHidden& operator=(const OwnWindowsHidden&) = delete;

 private:
  x11::XConnection& x_;
  std::vector<xcb_window_t> held_;
};

// How many captures hold `window` hidden now; for tests.
int hidden_holders(xcb_window_t window);

}  // namespace zanvel::platform::screen
