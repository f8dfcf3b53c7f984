#include "app/island/x_probe.h"

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <poll.h>
#include <unistd.h>

namespace zanvel::island {
namespace {

// Errors of the watch connections (a window that went away) are expected and ignored; every other
// connection's errors go to the handler that was installed before (GDK's).
thread_local bool on_watch_connection = false;
XErrorHandler previous_handler = nullptr;

int watch_error_handler(Display* display, XErrorEvent* event) {
  if (on_watch_connection) return 0;
  return previous_handler ? previous_handler(display, event) : 0;
}

void install_error_handler() {
  static std::once_flag once;
  std::call_once(once, [] { previous_handler = XSetErrorHandler(watch_error_handler); });
}

struct WatchScope {
  WatchScope() { on_watch_connection = true; }
  ~WatchScope() { on_watch_connection = false; }
};

// The pointer is read from the server only when something may have moved it since the last read:
// a raw pointer motion or button of any device (XInput2), the pointer crossing into or out of the
// window's input shape (a warp sends no raw event, but it crosses), a change of the window or the
// desktop, or the last read growing older than kPointerReadEvery. A read gives both the root and
// the window coordinates. The window's end arrives as an event too. The desktop's changes are the
// root window's properties (the active window, the stacking) and its children's structure.
constexpr auto kPointerReadEvery = std::chrono::milliseconds(250);

class XProbe final : public DesktopProbe {
 public:
  XProbe(Display* display, ::Window window) : display_(display), window_(window), root_(DefaultRootWindow(display)) {
    WatchScope scope;
    XSelectInput(display_, window_, StructureNotifyMask | EnterWindowMask | LeaveWindowMask);
    XSelectInput(display_, root_, PropertyChangeMask | SubstructureNotifyMask);
    raw_events_ = select_raw_pointer_events();
    // Selected first, so a window that is there now reports its destruction.
    XWindowAttributes attributes;
    gone_ = XGetWindowAttributes(display_, window_, &attributes) == 0;
  }
  ~XProbe() override { XCloseDisplay(display_); }

  bool window_exists() override {
    WatchScope scope;
    take_events();
    return !gone_;
  }

  std::optional<PointerState> pointer() override {
    WatchScope scope;
    take_events();
    if (gone_) return std::nullopt;
    const auto now = std::chrono::steady_clock::now();
    if (last_ && !moved_ && now - read_at_ < kPointerReadEvery) return last_;
    last_ = read_pointer();
    read_at_ = now;
    moved_ = !raw_events_;
    return last_;
  }

  bool take_desktop_change() override {
    WatchScope scope;
    take_events();
    return std::exchange(desktop_changed_, false);
  }

  void wait(std::optional<std::chrono::milliseconds> timeout, int wake_fd) override {
    WatchScope scope;
    take_events();
    if (gone_) return;
    pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wake_fd, POLLIN, 0}};
    const int nfds = wake_fd >= 0 ? 2 : 1;
    const int ms = timeout ? static_cast<int>(std::max<std::int64_t>(timeout->count(), 0)) : -1;
    if (poll(fds, nfds, ms) <= 0) return;
    if (nfds == 2 && (fds[1].revents & POLLIN) != 0) {
      std::uint64_t count = 0;
      (void)!read(wake_fd, &count, sizeof count);
    }
  }

  std::optional<ActiveWindowInfo> foreign_active_window() override {
    WatchScope scope;
    const auto active = cardinals(root_, "_NET_ACTIVE_WINDOW", XA_WINDOW);
    if (active.empty() || active[0] == 0) return std::nullopt;
    const ::Window window = active[0];
    const auto pid = cardinals(window, "_NET_WM_PID", XA_CARDINAL);
    if (!pid.empty() && pid[0] == static_cast<unsigned long>(getpid())) return std::nullopt;
    if (has_any_atom(window, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_DESKTOP", "_NET_WM_WINDOW_TYPE_DOCK"}) ||
        has_any_atom(window, "_NET_WM_STATE", {"_NET_WM_STATE_HIDDEN"})) {
      return std::nullopt;
    }
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, window, &attributes) || attributes.map_state != IsViewable) return std::nullopt;
    const auto origin = origin_of(window);
    if (!origin) return std::nullopt;
    ActiveWindowInfo info{origin->first, origin->second, static_cast<double>(attributes.width),
                          static_cast<double>(attributes.height), false};
    const auto extents = cardinals(window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
    if (extents.size() == 4) {
      const double left = extents[0], right = extents[1], top = extents[2], bottom = extents[3];
      info.x -= left;
      info.y -= top;
      info.width += left + right;
      info.height += top + bottom;
      // A title bar makes the frame's top taller than its bottom; a border alone (openbox keeps
      // 1 px around an undecorated window) does not.
      info.titled = top > bottom;
    }
    return info;
  }

 private:
  bool select_raw_pointer_events() {
    int opcode = 0, first_event = 0, first_error = 0;
    if (!XQueryExtension(display_, "XInputExtension", &opcode, &first_event, &first_error)) return false;
    // Raw events reach every client that selects them from version 2.1 on.
    int major = 2, minor = 2;
    if (XIQueryVersion(display_, &major, &minor) != Success || (major == 2 && minor < 1)) return false;
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawMotion);
    XISetMask(bits, XI_RawButtonPress);
    XISetMask(bits, XI_RawButtonRelease);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    return XISelectEvents(display_, root_, &mask, 1) == Success;
  }

  // Every event but the window's end may have moved the pointer or the window; the root window's
  // own events are changes of the desktop.
  void take_events() {
    while (!gone_ && XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == DestroyNotify && event.xdestroywindow.window == window_) {
        gone_ = true;
        continue;
      }
      moved_ = true;
      if (event.type != GenericEvent && event.xany.window == root_) desktop_changed_ = true;
    }
  }

  std::optional<PointerState> read_pointer() {
    ::Window root = 0, child = 0;
    int root_x = 0, root_y = 0, win_x = 0, win_y = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(display_, window_, &root, &child, &root_x, &root_y, &win_x, &win_y, &mask)) return std::nullopt;
    return PointerState{static_cast<double>(root_x), static_cast<double>(root_y), static_cast<double>(win_x),
                        static_cast<double>(win_y), (mask & Button1Mask) != 0};
  }

  std::optional<std::pair<double, double>> origin_of(::Window window) {
    int x = 0, y = 0;
    ::Window child = 0;
    if (!XTranslateCoordinates(display_, window, root_, 0, 0, &x, &y, &child)) return std::nullopt;
    return std::pair{static_cast<double>(x), static_cast<double>(y)};
  }

  Atom atom(const char* name) { return XInternAtom(display_, name, False); }

  std::vector<unsigned long> cardinals(::Window window, const char* property, Atom type) {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> out;
    if (XGetWindowProperty(display_, window, atom(property), 0, 64, False, type, &actual, &format, &count, &after,
                           &data) == Success &&
        data != nullptr) {
      if (format == 32) {
        const auto* values = reinterpret_cast<unsigned long*>(data);
        out.assign(values, values + count);
      }
      XFree(data);
    }
    return out;
  }

  // Whether the atom list `property` of `window` holds one of `values` (one read).
  bool has_any_atom(::Window window, const char* property, std::initializer_list<const char*> values) {
    const auto held = cardinals(window, property, XA_ATOM);
    for (const char* value : values) {
      if (std::ranges::find(held, atom(value)) != held.end()) return true;
    }
    return false;
  }

  Display* display_;
  ::Window window_;
  ::Window root_;
  bool gone_ = false;
  bool raw_events_ = false;
  bool moved_ = true;
  bool desktop_changed_ = true;
  std::optional<PointerState> last_;
  std::chrono::steady_clock::time_point read_at_{};
};

}  // namespace

std::unique_ptr<DesktopProbe> open_x_probe(std::uint64_t xid) {
  install_error_handler();
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return nullptr;
  return std::make_unique<XProbe>(display, static_cast<::Window>(xid));
}

}  // namespace zanvel::island
