// The records that cross the desktop ports: displays, captured frames, windows, apps, browser
// tabs, the user's presence and the foreground window, and the focused text field. Coordinates
// are physical pixels of the virtual desktop, origin at the main monitor's top-left corner, y
// downwards. Plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zanvel::desktop {

struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  // Left and top edges inclusive, right and bottom exclusive.
  bool contains(double px, double py) const {
    return x <= px && px < x + width && y <= py && py < y + height;
  }
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct PlatformDisplay {
  std::string name;
  Rect rect;
  double scale = 1.0;
  std::uint32_t id = 0;
};

struct CaptureRequest {
  std::optional<std::uint32_t> display;  // none: the display under the mouse cursor
  bool draw_cursor = false;
  bool include_own_windows = false;
};

struct CapturedFrame {
  std::vector<std::uint8_t> pixels;  // RGBA rows, top to bottom, no padding
  Rect rect;
  std::uint32_t display = 0;
  std::uint32_t pixel_width = 0;
  std::uint32_t pixel_height = 0;
};

struct CursorPoint {
  double x = 0;
  double y = 0;
  friend bool operator==(const CursorPoint&, const CursorPoint&) = default;
};

struct WindowInfo {
  std::optional<Rect> bounds;
  std::string id;
  std::string app;
  std::string title;
  std::uint32_t pid = 0;
  bool frontmost = false;
  bool minimized = false;
  bool hidden = false;
};

struct AppEntry {
  std::string name;
  std::string target;
};

struct BrowserTab {
  std::string id;
  std::string browser;
  std::string title;
  std::string url;
  bool active = false;
};

struct UserPresence {
  std::optional<double> idle;  // seconds since the last input; none when unknown
  bool desktop_open = true;
  bool media_active = false;
};

struct ForegroundSnapshot {
  std::string app_id;
  std::string app_name;
  std::string window_id;
  std::string title;
  std::string url;
  std::string text;
  std::string focused_role;
  std::string focused_name;
  std::uint32_t pid = 0;
  bool focused_password = false;
  bool private_window = false;
};

struct FocusedField {
  std::string name;
  std::string text;
  bool password = false;
};

}  // namespace zanvel::desktop
