// X11Screen: the screen port on X11 over its own XCB connection: RandR 1.5 monitors, the
// pointer's monitor, and captures of one monitor by MIT-SHM GetImage of the root (plain GetImage
// without MIT-SHM) with the XFixes cursor drawn in and the assistant's own windows left out.
// The monitor layout and the top-level window list are kept between captures until an X event
// says they changed; a capture that saw such an event arrive before its pixels takes them again.
// Safe from any thread; captures may run at once.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <xcb/xfixes.h>

#include "core/desktop/ports.h"
#include "platform/linux/screen/desktop_changes.h"
#include "platform/linux/screen/monitors.h"
#include "platform/linux/screen/own_windows.h"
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

  // How often the kept monitor layout and window list were read afresh so far.
  struct ServerReads {
    std::uint64_t monitors = 0;
    std::uint64_t windows = 0;
  };
  ServerReads server_reads();

 private:
  explicit X11Screen(std::shared_ptr<x11::XConnection> x);
  struct RootPoint {
    std::int32_t x, y;
  };
  struct KeptMonitors {
    std::uint64_t seen = 0;
    MonitorLayout layout;
  };
  struct KeptWindows {
    std::uint64_t seen = 0;
    std::uint64_t fixtures = 0;
    std::vector<TopWindow> windows;
  };
  desktop::PortResult<RootPoint> pointer();
  // The layout and windows as of the event counts `seen`, read again when those moved on.
  desktop::PortResult<MonitorLayout> monitors(const DesktopChanges::Counts& seen);
  std::vector<TopWindow> top_windows(const DesktopChanges::Counts& seen);
  // One capture; `windows_used` tells whether it relied on the window list of `seen`.
  desktop::PortResult<desktop::CapturedFrame> capture_once(const desktop::CaptureRequest& request,
                                                           const DesktopChanges::Counts& seen,
                                                           bool& windows_used);
  desktop::PortResult<desktop::PixelBytes> grab_without_own(const RootArea& area,
                                                            const DesktopChanges::Counts& seen,
                                                            bool& windows_used);

  std::shared_ptr<x11::XConnection> x_;
  RootGrabber grabber_;
  DesktopChanges changes_;
  bool has_cursor_image_ = false;
  bool has_composite_ = false;
  std::mutex kept_mutex_;
  std::optional<KeptMonitors> kept_monitors_;
  std::optional<KeptWindows> kept_windows_;
  ServerReads reads_;
};

// The XFixes cursor image, asked for at construction without waiting, so that its answer
// comes with the pixels read after it; an answer never taken is dropped with the value.
class CursorImage {
 public:
  explicit CursorImage(x11::XConnection& x);
  ~CursorImage();
  CursorImage(const CursorImage&) = delete;
  CursorImage& operator=(const CursorImage&) = delete;

  // Draws the cursor into `rgba` (the area `area` of the root); a hidden cursor draws nothing.
  desktop::PortResult<void> draw_into(const RootArea& area, desktop::PixelBytes& rgba);

 private:
  x11::XConnection& x_;
  std::optional<xcb_xfixes_get_cursor_image_cookie_t> cookie_;
};

}  // namespace zanvel::platform::screen
