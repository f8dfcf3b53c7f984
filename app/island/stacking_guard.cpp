#include "app/island/stacking_guard.h"

#include <algorithm>

// X11 last: its macros (None, Status, Success) would clash with the headers above.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace zanvel::island {
namespace {

struct Guard {
  GtkWidget* widget = nullptr;
  GdkWindow* root = nullptr;
  Atom stacking = None;
  Atom type = None;
  Atom dock = None;
};

std::vector<std::uint64_t> read_windows(Display* display, Window owner, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  std::vector<std::uint64_t> out;
  const int status = XGetWindowProperty(display, owner, property, 0, 4096, False, XA_WINDOW, &type, &format, &count,
                                        &remaining, &data);
  if (status == Success && type == XA_WINDOW && format == 32 && data != nullptr) {
    const auto* ids = reinterpret_cast<const unsigned long*>(data);
    out.assign(ids, ids + count);
  }
  if (data != nullptr) XFree(data);
  return out;
}

bool is_dock(Display* display, Window window, const Guard& guard) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display, window, guard.type, 0, 16, False, XA_ATOM, &type, &format, &count,
                                        &remaining, &data);
  bool dock = false;
  if (status == Success && type == XA_ATOM && format == 32 && data != nullptr) {
    const auto* atoms = reinterpret_cast<const unsigned long*>(data);
    dock = std::find(atoms, atoms + count, guard.dock) != atoms + count;
  }
  if (data != nullptr) XFree(data);
  return dock;
}

void raise_over_docks(Guard& guard) {
  GdkWindow* island = gtk_widget_get_window(guard.widget);
  if (island == nullptr || !gtk_widget_get_visible(guard.widget)) return;
  Display* display = GDK_WINDOW_XDISPLAY(island);
  const std::uint64_t id = GDK_WINDOW_XID(island);
  const auto stacking = read_windows(display, DefaultRootWindow(display), guard.stacking);
  const auto at = std::find(stacking.begin(), stacking.end(), id);
  if (at == stacking.end()) return;
  // A window that goes away between the list and the read only reads as no dock.
  gdk_x11_display_error_trap_push(gdk_window_get_display(island));
  std::vector<std::uint64_t> docks;
  for (auto above = std::next(at); above != stacking.end(); ++above) {
    if (is_dock(display, static_cast<Window>(*above), guard)) docks.push_back(*above);
  }
  gdk_x11_display_error_trap_pop_ignored(gdk_window_get_display(island));
  if (dock_above(stacking, id, docks)) gdk_window_raise(island);
}

GdkFilterReturn on_root_event(GdkXEvent* native, GdkEvent*, gpointer data) {
  auto* guard = static_cast<Guard*>(data);
  const auto* event = static_cast<const XEvent*>(native);
  if (event->type == PropertyNotify && event->xproperty.atom == guard->stacking) raise_over_docks(*guard);
  return GDK_FILTER_CONTINUE;
}

void on_destroy(GtkWidget*, gpointer data) {
  auto* guard = static_cast<Guard*>(data);
  gdk_window_remove_filter(guard->root, on_root_event, guard);
  delete guard;
}

}  // namespace

bool dock_above(const std::vector<std::uint64_t>& stacking, std::uint64_t island,
                const std::vector<std::uint64_t>& docks) {
  const auto at = std::find(stacking.begin(), stacking.end(), island);
  if (at == stacking.end()) return false;
  return std::any_of(std::next(at), stacking.end(),
                     [&](std::uint64_t id) { return std::find(docks.begin(), docks.end(), id) != docks.end(); });
}

void keep_above_docks(shell::Window& window) {
  GtkWidget* widget = window.gtk_window();
  if (widget == nullptr) return;
  GdkDisplay* gdk_display = gtk_widget_get_display(widget);
  if (!GDK_IS_X11_DISPLAY(gdk_display)) return;
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display);
  auto* guard = new Guard;
  guard->widget = widget;
  guard->root = gdk_screen_get_root_window(gtk_widget_get_screen(widget));
  guard->stacking = XInternAtom(display, "_NET_CLIENT_LIST_STACKING", False);
  guard->type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
  guard->dock = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DOCK", False);
  gdk_window_set_events(guard->root, static_cast<GdkEventMask>(gdk_window_get_events(guard->root) |
                                                               GDK_PROPERTY_CHANGE_MASK));
  gdk_window_add_filter(guard->root, on_root_event, guard);
  g_signal_connect(widget, "destroy", G_CALLBACK(on_destroy), guard);
  raise_over_docks(*guard);
}

}  // namespace zanvel::island
