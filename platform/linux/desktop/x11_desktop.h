// X11Desktop: windows, apps and URLs of the desktop port on X11: the EWMH client stacking list,
// _NET_ACTIVE_WINDOW and _NET_WM_PID over the port's own XCB connection; XDG .desktop entries
// launched with GIO; URLs through the desktop's default handler. Browser tabs are read by the
// AT-SPI tab reader given at construction. Safe from any thread.
#pragma once

#include <xcb/xcb_ewmh.h>
#include <xcb/xcb_icccm.h>

#include <memory>

#include "core/desktop/ports.h"
#include "platform/linux/tabs/atspi_tabs.h"
#include "platform/linux/x11/connection.h"

namespace zanvel::platform::desktop_port {

// "chrome" for /opt/google/chrome/chrome: the file name without its last extension.
std::string file_stem(const std::string& path);

// The app of a process: the stem of /proc/PID/exe, else /proc/PID/comm, else "pid:PID".
std::string app_of_process(std::uint32_t pid);

// The window in front as one reading: the same window, pid and title twice mean nothing changed.
struct ForegroundWindow {
  std::string window_id;  // "0x..."
  std::uint32_t pid = 0;
  std::string app;
  std::string title;
  friend bool operator==(const ForegroundWindow&, const ForegroundWindow&) = default;
};

class X11Desktop : public desktop::DesktopPort {
 public:
  static desktop::PortResult<std::shared_ptr<X11Desktop>> create(
      std::shared_ptr<x11::XConnection> x, std::shared_ptr<tabs::AtspiTabs> tabs = std::make_shared<tabs::AtspiTabs>());
  ~X11Desktop() override;

  desktop::PortResult<std::vector<desktop::WindowInfo>> list_windows() override;
  std::optional<std::string> frontmost_app() override;
  std::vector<desktop::AppEntry> installed_apps() override;
  desktop::PortResult<void> launch_app(const desktop::AppEntry& app) override;
  desktop::PortResult<void> open_url(const std::string& url) override;
  desktop::PortResult<std::vector<desktop::BrowserTab>> list_tabs() override;
  desktop::PortResult<void> switch_tab(const std::string& tab_id) override;

  // The active window with a pid; none when there is none.
  std::optional<ForegroundWindow> foreground_window();

 private:
  X11Desktop(std::shared_ptr<x11::XConnection> x, std::shared_ptr<tabs::AtspiTabs> tabs)
      : x_(std::move(x)), tabs_(std::move(tabs)) {}
  std::optional<xcb_window_t> active_window();
  std::string title_of(xcb_window_t window);
  desktop::PortResult<std::vector<tabs::BrowserWindow>> browser_windows();
  void bring_forward(const std::string& window_id);
  std::optional<desktop::WindowInfo> describe(xcb_window_t window, std::uint32_t desktop_now,
                                              std::int32_t origin_x, std::int32_t origin_y);

  std::shared_ptr<x11::XConnection> x_;
  std::shared_ptr<tabs::AtspiTabs> tabs_;
  xcb_ewmh_connection_t ewmh_{};
};

}  // namespace zanvel::platform::desktop_port
