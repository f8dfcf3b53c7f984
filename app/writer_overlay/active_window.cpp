#include "app/writer_overlay/active_window.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/Xlib.h>

#include "app/writer_overlay/root_watch.h"

namespace zanvel::writer_overlay {

struct ActivationWatch::State {
  windows::NativeWindow window;
  std::function<void()> arrived;
  GdkWindow* root = nullptr;
  Atom active = None;

  void look() {
    if (!arrived || windows::read_active_window() != window) return;
    auto call = std::move(arrived);
    arrived = nullptr;
    call();
  }
};

namespace {

GdkFilterReturn on_root_event(GdkXEvent* native, GdkEvent*, gpointer data) {
  auto* state = static_cast<ActivationWatch::State*>(data);
  const auto* event = static_cast<const XEvent*>(native);
  if (event->type == PropertyNotify && event->xproperty.atom == state->active) state->look();
  return GDK_FILTER_CONTINUE;
}

}  // namespace

ActivationWatch::ActivationWatch(windows::NativeWindow window, std::function<void()> arrived)
    : state_(std::make_unique<State>(State{window, std::move(arrived)})) {
  state_->root = filter_root_properties(on_root_event, state_.get());
  if (state_->root == nullptr) return;
  state_->active = XInternAtom(GDK_WINDOW_XDISPLAY(state_->root), "_NET_ACTIVE_WINDOW", False);
  // Selected first, so that a change between this read and the filter is not missed.
  state_->look();
}

ActivationWatch::~ActivationWatch() {
  if (state_->root != nullptr) gdk_window_remove_filter(state_->root, on_root_event, state_.get());
}

void activate_window(windows::NativeWindow window) {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return;
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = static_cast<Window>(window);
  event.xclient.message_type = XInternAtom(xdisplay, "_NET_ACTIVE_WINDOW", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = 2;  // source: a pager, so the window manager does not second-guess it
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(xdisplay, DefaultRootWindow(xdisplay), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(xdisplay);
}

void realize_window(shell::Window& window) {
  if (window.gtk_window() != nullptr) gtk_widget_realize(window.gtk_window());
}

Area display_under_pointer() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return {0, 0, 1920, 1080};
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  int x = 0;
  int y = 0;
  GdkMonitor* monitor = nullptr;
  if (pointer != nullptr) {
    gdk_device_get_position(pointer, nullptr, &x, &y);
    monitor = gdk_display_get_monitor_at_point(display, x, y);
  }
  if (monitor == nullptr) monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) return {0, 0, 1920, 1080};
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  // Anchors come in screen pixels, GDK's geometry in logical ones.
  const double scale = gdk_monitor_get_scale_factor(monitor);
  return {area.x * scale, area.y * scale, area.width * scale, area.height * scale};
}

}  // namespace zanvel::writer_overlay
