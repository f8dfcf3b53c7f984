#pragma once

#include <gtk/gtk.h>

namespace fixture {

// The X server fills an uncovered part of `window` at once with this colour, before GTK redraws it.
void set_server_background(GtkWidget* window, double red, double green, double blue);

}  // namespace fixture
