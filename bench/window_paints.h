// Paints that reach the X windows of the measured programs, counted from outside with the X
// Damage extension: each report of new damage on a window, taken and cleared at one look, is one
// paint, and the damaged region's rectangles give its area. Looks come every 10 ms, so paints
// less than 10 ms apart count as one.
#pragma once

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

// X11 last: its macros clash with the standard headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>

namespace zanvel::bench {

struct WindowPaintFigures {
  int pid = 0;
  std::string title;
  int width = 0;
  int height = 0;
  int depth = 0;  // 32: a visual with alpha, a transparent window
  long paints = 0;
  long whole_window_paints = 0;  // those that damaged the whole window
  double damaged_pixels = 0;     // all paints together
  int largest_width = 0;      // the largest damaged rectangle seen
  int largest_height = 0;
};

class WindowPaints {
 public:
  // Watches the windows that the processes `pids` own (by _NET_WM_PID), as they are now.
  WindowPaints(Display* display, const std::set<int>& pids) : display_(display) {
    int error_base = 0;
    if (display_ == nullptr || !XDamageQueryExtension(display_, &damage_event_, &error_base)) return;
    const Atom pid_atom = XInternAtom(display_, "_NET_WM_PID", False);
    watch_tree(DefaultRootWindow(display_), pid_atom, pids);
    // A new damage object reports its whole window once: that is no paint.
    XSync(display_, False);
    for (auto& [window, watched] : watched_) XDamageSubtract(display_, watched.damage, None, None);
    XSync(display_, True);
  }

  ~WindowPaints() {
    for (auto& [window, watched] : watched_) XDamageDestroy(display_, watched.damage);
    if (display_ != nullptr) XSync(display_, False);
  }

  WindowPaints(const WindowPaints&) = delete;
  WindowPaints& operator=(const WindowPaints&) = delete;

  // Takes the damage reported since the last look: one paint a window that has some.
  void look() {
    if (display_ == nullptr) return;
    std::set<Window> damaged;
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == damage_event_ + XDamageNotify) {
        damaged.insert(reinterpret_cast<XDamageNotifyEvent*>(&event)->drawable);
      }
    }
    for (Window window : damaged) take_damage(window);
  }

  // The windows that painted, most paints first.
  std::vector<WindowPaintFigures> figures() const {
    std::vector<WindowPaintFigures> painted;
    for (const auto& [window, watched] : watched_) {
      if (watched.figures.paints > 0) painted.push_back(watched.figures);
    }
    std::sort(painted.begin(), painted.end(),
              [](const auto& a, const auto& b) { return a.paints > b.paints; });
    return painted;
  }

 private:
  struct Watched {
    Damage damage = 0;
    WindowPaintFigures figures;
  };

  int window_pid(Window window, Atom pid_atom) const {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    int pid = 0;
    if (XGetWindowProperty(display_, window, pid_atom, 0, 1, False, XA_CARDINAL, &actual, &format, &count, &left,
                           &data) == Success &&
        data != nullptr) {
      if (format == 32 && count == 1) pid = static_cast<int>(*reinterpret_cast<unsigned long*>(data));
      XFree(data);
    }
    return pid;
  }

  std::string title_of(Window window) const {
    char* name = nullptr;
    std::string title;
    if (XFetchName(display_, window, &name) && name != nullptr) {
      title = name;
      XFree(name);
    }
    return title;
  }

  void watch_tree(Window window, Atom pid_atom, const std::set<int>& pids) {
    if (const int pid = window_pid(window, pid_atom); pids.contains(pid)) watch(window, pid);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display_, window, &root, &parent, &children, &count)) return;
    for (unsigned int i = 0; i < count; ++i) watch_tree(children[i], pid_atom, pids);
    if (children != nullptr) XFree(children);
  }

  void watch(Window window, int pid) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, window, &attributes) || attributes.map_state != IsViewable) return;
    Watched watched;
    watched.damage = XDamageCreate(display_, window, XDamageReportNonEmpty);
    watched.figures.pid = pid;
    watched.figures.title = title_of(window);
    watched.figures.width = attributes.width;
    watched.figures.height = attributes.height;
    watched.figures.depth = attributes.depth;
    watched_.emplace(window, watched);
  }

  void take_damage(Window window) {
    const auto found = watched_.find(window);
    if (found == watched_.end()) return;
    XserverRegion parts = XFixesCreateRegion(display_, nullptr, 0);
    XDamageSubtract(display_, found->second.damage, None, parts);
    int count = 0;
    XRectangle* rectangles = XFixesFetchRegion(display_, parts, &count);
    auto& figures = found->second.figures;
    ++figures.paints;
    double pixels = 0;
    for (int i = 0; i < count; ++i) {
      pixels += static_cast<double>(rectangles[i].width) * rectangles[i].height;
      if (rectangles[i].width * rectangles[i].height > figures.largest_width * figures.largest_height) {
        figures.largest_width = rectangles[i].width;
        figures.largest_height = rectangles[i].height;
      }
    }
    figures.damaged_pixels += pixels;
    if (pixels >= static_cast<double>(figures.width) * figures.height) ++figures.whole_window_paints;
    if (rectangles != nullptr) XFree(rectangles);
    XFixesDestroyRegion(display_, parts);
  }

  Display* display_ = nullptr;
  int damage_event_ = 0;
  std::map<Window, Watched> watched_;
};

}  // namespace zanvel::bench
