#include "server_background.h"

#include <gdk/gdkx.h>

namespace fixture {

void set_server_background(GtkWidget* window, double red, double green, double blue) {
  GdkWindow* gdk = gtk_widget_get_window(window);
  auto channel = [](double value) { return static_cast<unsigned long>(value * 255.0 + 0.5); };
  XSetWindowBackground(GDK_WINDOW_XDISPLAY(gdk), GDK_WINDOW_XID(gdk),
                       channel(red) << 16 | channel(green) << 8 | channel(blue));
}

}  // namespace fixture
