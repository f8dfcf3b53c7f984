#include "app/writer_overlay/window_moves.h"

#include <mutex>
#include <vector>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/Xlib.h>

#include "app/windows/windows.h"
#include "app/writer_overlay/root_watch.h"

namespace zanvel::writer_overlay {

struct WindowMoves::State {
  GdkDisplay* display = nullptr;
  GdkWindow* root = nullptr;
  Atom active = None;
  GdkWindow* watched = nullptr;  // the active window, foreign to this program or its own
  std::mutex mutex;
  std::vector<std::function<void()>> listeners;  // guarded by mutex

  void tell() {
    std::vector<std::function<void()>> called;
    {
      std::lock_guard lock(mutex);
      called = listeners;
    }
    for (const auto& moved : called) moved();
  }
  void follow();
  void stop_watching();
};

namespace {

GdkFilterReturn on_watched_event(GdkXEvent* native, GdkEvent*, gpointer data) {
  auto* state = static_cast<WindowMoves::State*>(data);
  const auto* event = static_cast<const XEvent*>(native);
  // The window manager's synthetic ConfigureNotify tells a move of the frame; a real one, a resize.
  if (event->type == ConfigureNotify && state->watched != nullptr &&
      event->xconfigure.window == GDK_WINDOW_XID(state->watched)) {
    state->tell();
  }
  return GDK_FILTER_CONTINUE;
}

GdkFilterReturn on_root_event(GdkXEvent* native, GdkEvent*, gpointer data) {
  auto* state = static_cast<WindowMoves::State*>(data);
  const auto* event = static_cast<const XEvent*>(native);
  if (event->type == PropertyNotify && event->xproperty.atom == state->active) state->follow();
  return GDK_FILTER_CONTINUE;
}

}  // namespace

void WindowMoves::State::stop_watching() {
  if (watched == nullptr) return;
  gdk_window_remove_filter(watched, on_watched_event, this);
  g_object_unref(watched);
  watched = nullptr;
}

void WindowMoves::State::follow() {
  const auto active_window = windows::read_active_window();
  const Window wanted = active_window ? static_cast<Window>(*active_window) : None;
  if (watched != nullptr && GDK_WINDOW_XID(watched) == wanted) return;
  stop_watching();
  if (wanted == None) return;
  // The window may be gone already: its errors are this watch's to drop.
  gdk_x11_display_error_trap_push(display);
  GdkWindow* window = gdk_x11_window_lookup_for_display(display, wanted);
  if (window != nullptr) {
    g_object_ref(window);
  } else {
    window = gdk_x11_window_foreign_new_for_display(display, wanted);
  }
  if (window != nullptr) {
    gdk_window_set_events(window, static_cast<GdkEventMask>(gdk_window_get_events(window) | GDK_STRUCTURE_MASK));
    gdk_window_add_filter(window, on_watched_event, this);
    watched = window;
  }
  gdk_x11_display_error_trap_pop_ignored(display);
}

WindowMoves::WindowMoves() : state_(std::make_unique<State>()) {
  state_->root = filter_root_properties(on_root_event, state_.get());
  if (state_->root == nullptr) return;
  state_->display = gdk_window_get_display(state_->root);
  state_->active = XInternAtom(GDK_WINDOW_XDISPLAY(state_->root), "_NET_ACTIVE_WINDOW", False);
  state_->follow();
}

WindowMoves::~WindowMoves() {
  if (state_->root == nullptr) return;
  gdk_window_remove_filter(state_->root, on_root_event, state_.get());
  state_->stop_watching();
}

void WindowMoves::listen(std::function<void()> moved) {
  std::lock_guard lock(state_->mutex);
  state_->listeners.push_back(std::move(moved));
}

}  // namespace zanvel::writer_overlay
