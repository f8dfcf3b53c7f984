// X11 helpers of the writer overlay; main thread only.
#pragma once

#include <functional>
#include <memory>

#include "app/windows/windows.h"
#include "app/writer_overlay/geometry.h"

namespace zanvel::writer_overlay {

// Asks the window manager to make `window` the active window (_NET_ACTIVE_WINDOW), as a pager
// does, which passes the window manager's focus-stealing guard.
void activate_window(windows::NativeWindow window);

// Calls `arrived` once when `window` is the desktop's active window: at once when it is already,
// else at the change of the root window's _NET_ACTIVE_WINDOW that makes it so. Nothing is read
// between changes. Destroying the watch ends it; without an X11 display it never calls.
class ActivationWatch {
 public:
  ActivationWatch(windows::NativeWindow window, std::function<void()> arrived);
  ~ActivationWatch();
  ActivationWatch(const ActivationWatch&) = delete;
  ActivationWatch& operator=(const ActivationWatch&) = delete;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// Gives a new window its X window without showing it, so that it has a native handle.
void realize_window(shell::Window& window);

// The area of the monitor under the pointer in screen pixels (else the primary monitor's);
// 1920 x 1080 at the origin without a display.
Area display_under_pointer();

}  // namespace zanvel::writer_overlay
