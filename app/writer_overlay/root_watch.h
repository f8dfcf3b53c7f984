// The root window's watch shared by the overlay's X11 helpers; main thread only.
#pragma once

#include <gdk/gdkx.h>

namespace zanvel::writer_overlay {

// Selects the property changes of the default display's root window and adds `filter` to it:
// the root, or null without an X11 display. The selection stays afterwards: other watches of
// the root rely on it.
GdkWindow* filter_root_properties(GdkFilterFunc filter, gpointer data);

}  // namespace zanvel::writer_overlay
