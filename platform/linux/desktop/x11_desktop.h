// X11Desktop: windows, apps and URLs of the desktop port on X11: the EWMH client stacking list,
// _NET_ACTIVE_WINDOW and _NET_WM_PID over the port's own XCB connection; XDG .desktop entries
// launched with GIO; URLs through the desktop's default handler. Browser tabs are served by the
// tab reader given at construction. Safe from any thread.
#pragma once

#include <xcb/xcb_ewmh.h>
#include <xcb/xcb_icccm.h>

#include <memory>

#include "core/desktop/ports.h"
#include "platform/linux/x11/connection.h"

namespace zanvel::platform::desktop_port {

// "chrome" for /opt/google/chrome/chrome: the file name without its last extension.
std::string file_stem(const std::string& path);

// The app of a process: the stem of /proc/PID/exe, else /proc/PID/comm, else "pid:PID".
std::string app_of_process(std::uint32_t pid);

class X11Desktop : public desktop::DesktopPort {
 public:
  static desktop::PortResult<std::shared_ptr<X11Desktop>> create(std::shared_ptr<x11::XConnection> x);
  ~X11Desktop() override;

  desktop::PortResult<std::vector<desktop::WindowInfo>> list_windows() override;
  std::optional<std::string> frontmost_app() override;
  std::vector<desktop::AppEntry> installed_apps() override;
  desktop::PortResult<void> launch_app(const desktop::AppEntry& app) override;
  desktop::PortResult<void> open_url(const std::string& url) override;
  desktop::PortResult<std::vector<desktop::BrowserTab>> list_tabs() override;
  desktop::PortResult<void> switch_tab(const std::string& tab_id) override;

 private:
  explicit X11Desktop(std::shared_ptr<x11::XConnection> x) : x_(std::move(x)) {}
  std::optional<xcb_window_t> active_window();
  std::optional<desktop::WindowInfo> describe(xcb_window_t window, std::uint32_t desktop_now,
                                              std::int32_t origin_x, std::int32_t origin_y);

  std::shared_ptr<x11::XConnection> x_;
  xcb_ewmh_connection_t ewmh_{};
};

}  // namespace zanvel::platform::desktop_port
