// Test support: a window's inside as the X server has it (not GTK's last configure), for tests
// that check where a window stands and how big it is. Header only, so that it stays out of the
// program. Include it last: Xlib's macros clash with other headers.
#pragma once

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <utility>

namespace zanvel::shell::testing {

struct ServerPlace {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool viewable = false;
  int centre_x() const { return x + width / 2; }
  int centre_y() const { return y + height / 2; }
};

// The origin on the root window, the size and whether it is mapped and viewable; all zero before
// the window is realised.
inline ServerPlace server_place(GtkWidget* toplevel) {
  GdkWindow* gdk = gtk_widget_get_window(toplevel);
  if (gdk == nullptr) return {};
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(gdk));
  const ::Window xid = GDK_WINDOW_XID(gdk);
  ::Window root = 0;
  ::Window child = 0;
  int x = 0;
  int y = 0;
  unsigned width = 0;
  unsigned height = 0;
  unsigned border = 0;
  unsigned depth = 0;
  XGetGeometry(display, xid, &root, &x, &y, &width, &height, &border, &depth);
  XTranslateCoordinates(display, xid, root, 0, 0, &x, &y, &child);
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, xid, &attributes);
  return {x, y, static_cast<int>(width), static_cast<int>(height), attributes.map_state == IsViewable};
}

// The size the window manager is told the window keeps (equal minimum and maximum size hints),
// or 0x0 when it may be resized.
inline std::pair<int, int> pinned_size(GtkWidget* toplevel) {
  GdkWindow* gdk = gtk_widget_get_window(toplevel);
  if (gdk == nullptr) return {0, 0};
  XSizeHints hints{};
  long supplied = 0;
  if (!XGetWMNormalHints(GDK_DISPLAY_XDISPLAY(gdk_window_get_display(gdk)), GDK_WINDOW_XID(gdk), &hints, &supplied)) {
    return {0, 0};
  }
  const bool both = (hints.flags & PMinSize) && (hints.flags & PMaxSize);
  if (!both || hints.min_width != hints.max_width || hints.min_height != hints.max_height) return {0, 0};
  return {hints.min_width, hints.min_height};
}

}  // namespace zanvel::shell::testing
