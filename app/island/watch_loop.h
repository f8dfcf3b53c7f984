// The watch of one island-family window, on its own thread with its own X connection: follows
// the pointer, tells the page when it enters or leaves its hit rectangles, streams the pointer
// while the page drags or holds it, and for the island tells which display the pointer is on and
// which display shows another program full screen. Never waits on the main thread: window calls
// are posted, events emitted through the shell. Ends when its window is gone.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/island/geometry.h"
#include "app/island/window_watch.h"

namespace zanvel::shell {
class Shell;
class Window;
}  // namespace zanvel::shell

namespace zanvel::island {

struct PointerState {
  double x = 0;  // physical root coordinates
  double y = 0;
  double window_x = 0;  // physical, from the watched window's top-left corner
  double window_y = 0;
  bool button_down = false;
};

// A window of another program that fills a monitor, as the probe sees the active window.
struct ActiveWindowInfo {
  double x = 0;  // physical frame, decorations included
  double y = 0;
  double width = 0;
  double height = 0;
  bool titled = false;  // the frame has a title bar, not only a border
};

// The desktop as the watch reads it: the real one is an Xlib connection of its own.
class DesktopProbe {
 public:
  virtual ~DesktopProbe() = default;
  // False once the watched window no longer exists.
  virtual bool window_exists() = 0;
  virtual std::optional<PointerState> pointer() = 0;
  // The active window when it belongs to another program and is a normal visible window.
  virtual std::optional<ActiveWindowInfo> foreign_active_window() = 0;
  // Whether the desktop's windows may have changed (activation, stacking, a move or a resize)
  // since the last call; true at first.
  virtual bool take_desktop_change() = 0;
  // Blocks until the pointer, the desktop or the window may have changed, `wake_fd` is readable
  // (it is then read), or `timeout` has passed; at once when the window is gone.
  virtual void wait(std::optional<std::chrono::milliseconds> timeout, int wake_fd) = 0;
};

// What the watch does to its window and page; the real one posts to the shell.
class WatchOutlet {
 public:
  virtual ~WatchOutlet() = default;
  virtual void take_whole_window() = 0;
  virtual void restore_input_shape() = 0;
  virtual void emit(std::string event, nlohmann::ordered_json payload) = 0;
  // The island's full-screen flag in the view state (and its emit).
  virtual void set_full_screen(bool full_screen) = 0;
};

// Where the display list and hit rectangles come from.
struct WatchSources {
  std::function<std::vector<IslandDisplay>()> displays;
  std::function<std::vector<HitRect>()> hit_rects;
};

// The display that `active` covers to within 2 px, nearest first; a window with a title bar does
// not count on a display whose work area is the whole monitor (it is only maximised there).
std::optional<std::string> full_screen_display(const ActiveWindowInfo& active, const std::vector<IslandDisplay>& displays);

// What the watch does after a pass: sleep a fixed time (while the page drags or flies), or wait
// for a change of the pointer, the desktop or the window, at most until a held-back check is due.
struct NextPass {
  std::optional<std::chrono::milliseconds> after;
  bool on_change = false;
  bool operator==(const NextPass&) const = default;
};

class WatchLoop {
 public:
  using Clock = std::chrono::steady_clock;

  WatchLoop(std::shared_ptr<WindowWatch> watch, bool is_island, double scale, std::unique_ptr<DesktopProbe> probe,
            std::unique_ptr<WatchOutlet> outlet, WatchSources sources);

  // One pass; none once the window is gone, else when the next is due.
  std::optional<NextPass> tick(Clock::time_point now);
  // Runs passes until the window is gone or `life` says it closed, then resets the window's
  // watch entry. A pass runs under `life`'s lock, so once the window's close has taken the lock
  // and cleared it, no pass touches the application again.
  struct Life {
    std::mutex mutex;
    bool alive = true;
  };
  // Passes after a change come at most this often.
  static constexpr std::chrono::milliseconds kChangePassSpacing{33};
  void run(Life& life);

 private:
  void drag_tick();
  // How long until a check held back by its spacing is due, if one is.
  std::optional<std::chrono::milliseconds> normal_tick(Clock::time_point now);
  void screen_check(const PointerState& pointer);
  void full_screen_check();

  std::shared_ptr<WindowWatch> watch_;
  bool is_island_;
  double scale_;
  std::unique_ptr<DesktopProbe> probe_;
  std::unique_ptr<WatchOutlet> outlet_;
  WatchSources sources_;
  bool whole_window_ = false;
  bool inside_ = false;
  Clock::time_point screen_check_at_{};
  std::optional<std::pair<double, double>> screen_checked_at_pointer_;
  Clock::time_point full_screen_check_at_{};
  bool full_screen_check_pending_ = false;
  std::string last_screen_id_;
  std::optional<std::vector<std::string>> last_full_screen_;
};

// Starts the watch of `window` (an island or head window) on a detached thread. Main thread.
std::expected<void, shell::ShellError> spawn_watch_thread(shell::Shell& app, shell::Window& window,
                                                          const std::optional<IslandWindowFrame>& frame);

}  // namespace zanvel::island
