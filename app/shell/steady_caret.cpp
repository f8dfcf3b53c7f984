#include "app/shell/steady_caret.h"

#include <gtk/gtk.h>

namespace zanvel::shell {

void hold_caret_steady(GtkSettings* settings) {
  if (settings == nullptr) return;
  g_object_set(settings, "gtk-cursor-blink", TRUE, "gtk-cursor-blink-time", G_MAXINT, nullptr);
}

}  // namespace zanvel::shell
