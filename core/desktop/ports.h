// The desktop ports: the only way the core reaches monitors and screenshots, the pointer and
// keyboard, windows, apps and browser tabs, the user's presence and the focused text field.
// Every operation blocks until its work is done and may be called from any thread, also from
// several at once; implementations must be thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/desktop/input_action_error.h"
#include "core/desktop/pointer_action.h"
#include "core/desktop/records.h"
#include "core/runtime/channel.h"
#include "core/runtime/clock.h"

namespace zanvel::desktop {

template <typename T>
using PortResult = std::expected<T, InputActionError>;

class ScreenPort {
 public:
  virtual ~ScreenPort() = default;
  virtual PortResult<std::vector<PlatformDisplay>> list_displays() = 0;
  // capture_display with include_own_windows forced on.
  virtual PortResult<CapturedFrame> capture_with_own_windows(const CaptureRequest& request) = 0;
  virtual PortResult<CapturedFrame> capture_display(const CaptureRequest& request) = 0;
  // The display nearest to the mouse cursor; none when it is not listed.
  virtual PortResult<std::optional<std::uint32_t>> display_under_cursor() = 0;
  virtual PortResult<std::optional<CursorPoint>> cursor_position() = 0;
};

class PointerPort {
 public:
  virtual ~PointerPort() = default;
  // `display` is ignored by TypeText and PressKeys. An unknown display fails with
  // unavailable "pointer input" / "display is not connected".
  virtual PortResult<void> perform(const PointerAction& action, std::uint32_t display) = 0;
};

class DesktopPort {
 public:
  virtual ~DesktopPort() = default;
  // Top to bottom in the system's window order.
  virtual PortResult<std::vector<WindowInfo>> list_windows() = 0;
  // The app of the foreground window; none when there is none. Never fails.
  virtual std::optional<std::string> frontmost_app() = 0;
  // Sorted by lower-cased name. Never fails.
  virtual std::vector<AppEntry> installed_apps() = 0;
  virtual PortResult<void> launch_app(const AppEntry& app) = 0;
  virtual PortResult<void> open_url(const std::string& url) = 0;
  virtual PortResult<std::vector<BrowserTab>> list_tabs() = 0;
  virtual PortResult<void> switch_tab(const std::string& tab_id) = 0;
};

class ActivityPort {
 public:
  virtual ~ActivityPort() = default;
  virtual UserPresence presence() = 0;
  // None when no usable window is in front or it changed while being read.
  virtual PortResult<std::optional<ForegroundSnapshot>> foreground() = 0;
};

class FieldPort {
 public:
  virtual ~FieldPort() = default;
  // None when no text field has the keyboard focus.
  virtual PortResult<std::optional<FocusedField>> read_focused_field() = 0;
  // A port that only reads answers both writes with unavailable.
  virtual PortResult<void> write_text(const std::string& text, const WriteMode& mode);
  // Puts `text` on the clipboard, for text that could not be typed into the field.
  virtual PortResult<void> put_on_clipboard(const std::string& text);
  // Has `moved` called, from any thread, whenever the keyboard focus may have moved to another
  // element; false when the port cannot tell, and its caller must look again on its own.
  virtual bool watch_focus(std::function<void()> moved);
  // Has `changed` called, from any thread, whenever the focused field may have changed: the focus
  // moved, its caret or text changed, or a window moved or changed size; false when the port
  // cannot tell, and its caller must look again on its own.
  virtual bool watch_field(std::function<void()> changed);
};

// One right Ctrl event of the talk key, stamped with the runtime clock when it was seen.
enum class TalkKeyKind : std::uint8_t {
  Press = 0,     // right Ctrl went down
  Release = 1,   // right Ctrl went up
  OtherKey = 2,  // another key went down while right Ctrl is held
};

struct TalkKeyEvent {
  TalkKeyKind kind;
  runtime::Clock::time_point at;
  friend bool operator==(const TalkKeyEvent&, const TalkKeyEvent&) = default;
};

// Keeps the talk key watched; dropping it stops the watch and closes the event channel.
class TalkKeyGuard {
 public:
  virtual ~TalkKeyGuard() = default;
};

class TalkKeyPort {
 public:
  virtual ~TalkKeyPort() = default;
  // Starts watching right Ctrl, sending every event to `events`; blocks until the watch runs
  // or has failed. Every key still reaches the focused application.
  virtual PortResult<std::unique_ptr<TalkKeyGuard>> start(runtime::Sender<TalkKeyEvent> events) = 0;
};

}  // namespace zanvel::desktop
