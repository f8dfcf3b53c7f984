// The records that cross the desktop ports: displays, captured frames, windows, apps, browser
// tabs, the user's presence and the foreground window, and the focused text field. Coordinates
// are physical pixels of the virtual desktop, origin at the main monitor's top-left corner, y
// downwards. Plain values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/desktop/pixel_bytes.h"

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
  PixelBytes pixels;  // RGBA rows, top to bottom, no padding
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

// Positions count characters (Unicode scalar values) of `text`.
struct FocusedField {
  std::string name;
  std::string text;  // empty for a password field or when it could not be read
  bool is_password = false;
  std::optional<Rect> bounds;  // present only for a non-empty rectangle
  std::string window_key;      // "pid:" and the owning process id
  std::string window_title;
  std::size_t selection_start = 0;
  std::size_t selection_length = 0;  // 0 for a bare caret
  bool readable = true;              // false only when reading the text failed
};

// How the field port writes: over the selection (or at the caret), as the whole value, or, for a
// field that could not be read, after erasing `erase_count` characters already typed there.
enum class WriteKind : std::uint8_t { OverSelection = 0, WholeValue = 1, EraseThenType = 2 };

struct WriteMode {
  WriteKind kind = WriteKind::OverSelection;
  std::size_t erase_count = 0;  // EraseThenType only

  static WriteMode over_selection() { return {WriteKind::OverSelection, 0}; }
  static WriteMode whole_value() { return {WriteKind::WholeValue, 0}; }
  static WriteMode erase_then_type(std::size_t count) { return {WriteKind::EraseThenType, count}; }
  friend bool operator==(const WriteMode&, const WriteMode&) = default;
};

}  // namespace zanvel::desktop
