// X11Screen: the screen port on X11 over its own XCB connection: RandR 1.5 monitors, the
// pointer's monitor, and captures of one monitor by MIT-SHM GetImage of the root (plain GetImage
// without MIT-SHM) with the XFixes cursor drawn in and the assistant's own windows left out.
// Safe from any thread; captures may run at once.
#pragma once

#include <memory>

#include "core/desktop/ports.h"
#include "platform/linux/screen/monitors.h"
#include "platform/linux/screen/root_grab.h"
#include "platform/linux/x11/connection.h"

namespace zanvel::platform::screen {

class X11Screen : public desktop::ScreenPort {
 public:
  // Fails when the server lacks RandR 1.5.
  static desktop::PortResult<std::shared_ptr<X11Screen>> create(
      std::shared_ptr<x11::XConnection> x);

  desktop::PortResult<std::vector<desktop::PlatformDisplay>> list_displays() override;
  desktop::PortResult<desktop::CapturedFrame> capture_with_own_windows(
      const desktop::CaptureRequest& request) override;
  desktop::PortResult<desktop::CapturedFrame> capture_display(
      const desktop::CaptureRequest& request) override;
  desktop::PortResult<std::optional<std::uint32_t>> display_under_cursor() override;
  desktop::PortResult<std::optional<desktop::CursorPoint>> cursor_position() override;

  x11::XConnection& connection() { return *x_; }

 private:
  explicit X11Screen(std::shared_ptr<x11::XConnection> x);
  struct RootPoint {
    std::int32_t x, y;
  };
  desktop::PortResult<RootPoint> pointer();
  desktop::PortResult<std::vector<std::uint8_t>> grab_without_own(const RootArea& area);

  std::shared_ptr<x11::XConnection> x_;
  RootGrabber grabber_;
  bool has_cursor_image_ = false;
  bool has_composite_ = false;
};

// Draws the XFixes cursor image into `rgba` (the area `area` of the root); a hidden cursor
// draws nothing.
desktop::PortResult<void> draw_cursor(x11::XConnection& x, const RootArea& area,
                                      std::vector<std::uint8_t>& rgba);

}  // namespace zanvel::platform::screen
