// Test support for window tests that drive the built program beside other desktop programs: the
// keyboard through XTest, the window manager's active window, and the top-level windows of a
// process read over AT-SPI. Header only, so that it stays out of the program.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "platform/linux/atspi/accessible.h"

// X11 last: its macros clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace zanvel::shell::testing {

inline bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  using namespace std::chrono_literals;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

// The keyboard and the window manager's active window, as the user's session has them.
class Desktop {
 public:
  // A window that goes away while it is read gives an X error, which would end the process.
  Desktop() : display_(XOpenDisplay(nullptr)) { XSetErrorHandler([](Display*, XErrorEvent*) { return 0; }); }
  ~Desktop() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  bool open() const { return display_ != nullptr; }

  void tap(KeySym key, int times) {
    using namespace std::chrono_literals;
    for (int i = 0; i < times; ++i) {
      press_and_release(key);
      // Two taps, as fingers make them: well inside the double-tap window.
      if (i + 1 < times) std::this_thread::sleep_for(60ms);
    }
  }

  // Types `text` key by key; lower-case letters, digits and spaces only.
  void type(const std::string& text) {
    for (const char c : text) press_and_release(c == ' ' ? XK_space : static_cast<KeySym>(c));
  }

  // The process of the active window; 0 when there is none.
  pid_t active_pid() {
    const Window active = read_window(DefaultRootWindow(display_), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    if (active == 0) return 0;
    return static_cast<pid_t>(read_window(active, "_NET_WM_PID", XA_CARDINAL));
  }

  // Whether a window of process `pid` titled `title` is managed and mapped.
  bool shows(pid_t pid, const std::string& title) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, DefaultRootWindow(display_), XInternAtom(display_, "_NET_CLIENT_LIST", False), 0,
                           4096, False, XA_WINDOW, &type, &format, &count, &after, &data) != Success ||
        data == nullptr) {
      return false;
    }
    bool shown = false;
    const auto* windows = reinterpret_cast<const Window*>(data);
    for (unsigned long i = 0; i < count && !shown; ++i) {
      if (static_cast<pid_t>(read_window(windows[i], "_NET_WM_PID", XA_CARDINAL)) != pid) continue;
      char* name = nullptr;
      XWindowAttributes attributes{};
      if (XFetchName(display_, windows[i], &name) && name != nullptr) {
        shown = title == name && XGetWindowAttributes(display_, windows[i], &attributes) &&
                attributes.map_state == IsViewable;
        XFree(name);
      }
    }
    XFree(data);
    return shown;
  }

 private:
  void press_and_release(KeySym key) {
    const KeyCode code = XKeysymToKeycode(display_, key);
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    XSync(display_, False);
  }

  unsigned long read_window(Window window, const char* property, Atom type) {
    Atom got = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    unsigned long value = 0;
    if (XGetWindowProperty(display_, window, XInternAtom(display_, property, False), 0, 1, False, type, &got, &format,
                           &count, &after, &data) == Success &&
        data != nullptr && count == 1) {
      value = *reinterpret_cast<unsigned long*>(data);
    }
    if (data != nullptr) XFree(data);
    return value;
  }

  Display* display_;
};

// The name of the top-level window of process `pid` that holds an element `wanted` accepts,
// read over AT-SPI (atspi_init called); none when no window of it does.
inline std::optional<std::string> window_holding(pid_t pid,
                                                 const std::function<bool(const platform::atspi::Accessible&)>& wanted) {
  using platform::atspi::Accessible;
  using namespace std::chrono_literals;
  Accessible desktop(atspi_get_desktop(0));
  if (!desktop) return std::nullopt;
  for (Accessible& app : desktop.children(500)) {
    if (app.pid() != static_cast<std::uint32_t>(pid)) continue;
    for (Accessible& frame : app.children(100)) {
      bool found = false;
      platform::atspi::walk(Accessible::share(frame.get()), {20000, 500, 10s}, [&](const Accessible& element) {
        found = wanted(element);
        return found ? platform::atspi::Visit::Stop : platform::atspi::Visit::Enter;
      });
      if (found) return frame.name();
    }
  }
  return std::nullopt;
}

}  // namespace zanvel::shell::testing
