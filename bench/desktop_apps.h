// The applications on the accessibility desktop, for the benches that find a window's elements as
// a screen reader would. Header only; call from the thread that uses AT-SPI.
#pragma once

#include <atspi/atspi.h>

namespace zanvel::bench {

// The first non-null answer of `visit` (a new reference) over the desktop's applications, each
// visited with a reference of its own; null when none answers.
template <class Visit>
AtspiAccessible* first_in_desktop_apps(Visit visit) {
  AtspiAccessible* desktop = atspi_get_desktop(0);
  AtspiAccessible* found = nullptr;
  const gint apps = atspi_accessible_get_child_count(desktop, nullptr);
  for (gint i = 0; i < apps && found == nullptr; ++i) {
    AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
    if (app == nullptr) continue;
    found = visit(app);
    g_object_unref(app);
  }
  g_object_unref(desktop);
  return found;
}

}  // namespace zanvel::bench
