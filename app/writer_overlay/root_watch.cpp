#include "app/writer_overlay/root_watch.h"

namespace zanvel::writer_overlay {

GdkWindow* filter_root_properties(GdkFilterFunc filter, gpointer data) {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return nullptr;
  GdkWindow* root = gdk_screen_get_root_window(gdk_display_get_default_screen(display));
  gdk_window_set_events(root, static_cast<GdkEventMask>(gdk_window_get_events(root) | GDK_PROPERTY_CHANGE_MASK));
  gdk_window_add_filter(root, filter, data);
  return root;
}

}  // namespace zanvel::writer_overlay
