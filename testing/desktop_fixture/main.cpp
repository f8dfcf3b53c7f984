// The desktop fixture of the window tests: solid-colour windows at exact places, and a log of the
// input they get. Usage:
//   zanvel-desktop-fixture --log FILE [--grab-keyboard] [WIDGET WINDOWS] NAME:RRGGBB:X,Y,W,H...
// Each window is override-redirect, so it lands exactly where asked; one that ends in ":normal"
// is a managed window titled NAME. The managed widget windows of the accessibility tests are
// described in widget_windows.h. The log gets "ready" once every window has drawn, then one line
// an event:
//   press|release NAME BUTTON X Y    (root pixels)
//   scroll NAME up|down|left|right X Y
//   key NAME KEYNAME U+XXXX STATE    (STATE: the modifier letters c, s, a, w held)
//   tab TITLE INDEX                  (a browser window's notebook switched pages)
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "server_background.h"
#include "widget_windows.h"

namespace fixture {

FILE* log_file = nullptr;
std::vector<Window*> windows;
bool waiting_for_name = false;
bool ready = false;

void log_line(const std::string& line) {
  std::fputs((line + "\n").c_str(), log_file);
  std::fflush(log_file);
}

namespace {
bool grab_keyboard = false;
bool grabbed = false;
}  // namespace

void note_ready(GtkWidget* widget, Window* w) {
  if (w != nullptr) w->drawn = true;
  bool all = !waiting_for_name;
  for (Window* each : windows) all = all && each->drawn;
  if (!all || ready) return;
  if (grab_keyboard && !grabbed && widget != nullptr) {
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    GtkWidget* first = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(widget), "first"));
    grabbed = gdk_seat_grab(seat, gtk_widget_get_window(first), GDK_SEAT_CAPABILITY_KEYBOARD,
                            FALSE, nullptr, nullptr, nullptr, nullptr) == GDK_GRAB_SUCCESS;
  }
  ready = true;
  log_line("ready");
}

}  // namespace fixture

namespace {

using fixture::log_line;
using fixture::Window;
using fixture::windows;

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
  if (!w->drawn) fixture::note_ready(widget, w);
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
  std::vector<std::vector<std::string>> widget_windows;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    int fields = fixture::widget_window_fields(arg);
    if (arg == "--log" && i + 1 < argc) {
      fixture::log_file = std::fopen(argv[++i], "a");
    } else if (arg == "--grab-keyboard") {
      fixture::grab_keyboard = true;
    } else if (arg == "--screensaver-locked") {
      fixture::hold_screensaver_locked();
    } else if (fields >= 0) {
      if (i + fields >= argc) {
        std::fprintf(stderr, "%s needs %d values\n", argv[i], fields);
        return 2;
      }
      widget_windows.push_back(std::vector<std::string>(argv + i, argv + i + fields + 1));
      i += fields;
    } else {
      auto* w = new Window;
      if (!parse(argv[i], *w)) {
        std::fprintf(stderr, "bad window: %s\n", argv[i]);
        return 2;
      }
      windows.push_back(w);
    }
  }
  if (fixture::log_file == nullptr ||
      (windows.empty() && widget_windows.empty() && !fixture::waiting_for_name)) {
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
    fixture::set_server_background(window, w->red, w->green, w->blue);
  }
  for (const auto& args : widget_windows) fixture::open_widget_window(args);
  gtk_main();
  return 0;
}
