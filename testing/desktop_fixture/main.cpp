// The desktop fixture of the window tests: solid-colour windows at exact places, and a log of the
// input they get. Usage:
//   zanvel-desktop-fixture --log FILE [--grab-keyboard] NAME:RRGGBB:X,Y,W,H...
// Each window is override-redirect, so it lands exactly where asked; one that ends in ":normal"
// is a managed window titled NAME. The log gets "ready" once
// every window has drawn, then one line an event:
//   press|release NAME BUTTON X Y    (root pixels)
//   scroll NAME up|down|left|right X Y
//   key NAME KEYNAME U+XXXX STATE    (STATE: the modifier letters c, s, a, w held)
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Window {
  std::string name;
  double red = 0, green = 0, blue = 0;
  int x = 0, y = 0, width = 0, height = 0;
  bool normal = false;  // a managed window titled NAME instead of an override-redirect one
  bool drawn = false;
};

FILE* log_file = nullptr;
std::vector<Window*> windows;
bool grab_keyboard = false;
bool grabbed = false;

void log_line(const std::string& line) {
  std::fputs((line + "\n").c_str(), log_file);
  std::fflush(log_file);
}

std::string modifiers(guint state) {
  std::string held;
  if (state & GDK_CONTROL_MASK) held += 'c';
  if (state & GDK_SHIFT_MASK) held += 's';
  if (state & GDK_MOD1_MASK) held += 'a';
  if (state & (GDK_SUPER_MASK | GDK_MOD4_MASK)) held += 'w';
  return held.empty() ? "-" : held;
}

gboolean on_draw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  auto* w = static_cast<Window*>(data);
  cairo_set_source_rgb(cr, w->red, w->green, w->blue);
  cairo_paint(cr);
  if (!w->drawn) {
    w->drawn = true;
    bool all = true;
    for (Window* each : windows) all = all && each->drawn;
    if (all && grab_keyboard && !grabbed) {
      GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
      GtkWidget* first = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(widget), "first"));
      grabbed = gdk_seat_grab(seat, gtk_widget_get_window(first), GDK_SEAT_CAPABILITY_KEYBOARD,
                              FALSE, nullptr, nullptr, nullptr, nullptr) == GDK_GRAB_SUCCESS;
    }
    if (all) log_line("ready");
  }
  return TRUE;
}

gboolean on_button(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* w = static_cast<Window*>(data);
  const char* kind = event->type == GDK_BUTTON_RELEASE ? "release" : "press";
  if (event->type == GDK_2BUTTON_PRESS || event->type == GDK_3BUTTON_PRESS) return TRUE;
  char line[160];
  std::snprintf(line, sizeof line, "%s %s %u %d %d", kind, w->name.c_str(), event->button,
                int(event->x_root), int(event->y_root));
  log_line(line);
  return TRUE;
}

gboolean on_scroll(GtkWidget*, GdkEventScroll* event, gpointer data) {
  auto* w = static_cast<Window*>(data);
  const char* names[] = {"up", "down", "left", "right"};
  if (event->direction > GDK_SCROLL_RIGHT) return TRUE;
  char line[160];
  std::snprintf(line, sizeof line, "scroll %s %s %d %d", w->name.c_str(), names[event->direction],
                int(event->x_root), int(event->y_root));
  log_line(line);
  return TRUE;
}

gboolean on_key(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* w = static_cast<Window*>(data);
  const char* name = gdk_keyval_name(event->keyval);
  char line[200];
  std::snprintf(line, sizeof line, "key %s %s U+%04X %s", w->name.c_str(), name ? name : "?",
                gdk_keyval_to_unicode(event->keyval), modifiers(event->state).c_str());
  log_line(line);
  return TRUE;
}

bool parse(const char* spec, Window& w) {
  char name[64] = {};
  unsigned colour = 0;
  if (std::sscanf(spec, "%63[^:]:%6x:%d,%d,%d,%d", name, &colour, &w.x, &w.y, &w.width,
                  &w.height) != 6) {
    return false;
  }
  w.name = name;
  w.normal = std::string(spec).ends_with(":normal");
  w.red = ((colour >> 16) & 0xff) / 255.0;
  w.green = ((colour >> 8) & 0xff) / 255.0;
  w.blue = (colour & 0xff) / 255.0;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--log" && i + 1 < argc) {
      log_file = std::fopen(argv[++i], "a");
    } else if (arg == "--grab-keyboard") {
      grab_keyboard = true;
    } else {
      auto* w = new Window;
      if (!parse(argv[i], *w)) {
        std::fprintf(stderr, "bad window: %s\n", argv[i]);
        return 2;
      }
      windows.push_back(w);
    }
  }
  if (log_file == nullptr || windows.empty()) {
    std::fprintf(stderr, "usage: zanvel-desktop-fixture --log FILE NAME:RRGGBB:X,Y,W,H...\n");
    return 2;
  }
  GtkWidget* first = nullptr;
  for (Window* w : windows) {
    GtkWidget* window = gtk_window_new(w->normal ? GTK_WINDOW_TOPLEVEL : GTK_WINDOW_POPUP);
    if (w->normal) gtk_window_set_title(GTK_WINDOW(window), w->name.c_str());
    if (first == nullptr) first = window;
    g_object_set_data(G_OBJECT(window), "first", first);
    gtk_window_move(GTK_WINDOW(window), w->x, w->y);
    gtk_window_set_default_size(GTK_WINDOW(window), w->width, w->height);
    gtk_widget_set_app_paintable(window, TRUE);
    gtk_widget_add_events(window, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                      GDK_SCROLL_MASK | GDK_KEY_PRESS_MASK);
    g_signal_connect(window, "draw", G_CALLBACK(on_draw), w);
    g_signal_connect(window, "button-press-event", G_CALLBACK(on_button), w);
    g_signal_connect(window, "button-release-event", G_CALLBACK(on_button), w);
    g_signal_connect(window, "scroll-event", G_CALLBACK(on_scroll), w);
    g_signal_connect(window, "key-press-event", G_CALLBACK(on_key), w);
    gtk_widget_show(window);
  }
  gtk_main();
  return 0;
}
