// The managed widget windows of the desktop fixture, for the accessibility tests. Each is given
// as a flag and its values:
//   --editor TITLE FILE          a text view holding FILE's text, focused
//   --folder TITLE TEXT          a multi-line text view holding TEXT, focused
//   --password TITLE SECRET      a password entry holding SECRET, focused
//   --browser TITLE ADDRESS TABS an address entry holding ADDRESS over a notebook whose pages are
//                                named by TABS ("a|b|c"); its page switches are logged
//   --private TITLE TEXT         a label TEXT beside a button named "New Incognito Window"
//   --many TITLE COUNT           COUNT distinct labels "item 1"... in a scrolled box
//   --field-after-many TITLE COUNT TEXT
//                                COUNT labels as --many has them, then a text view holding TEXT,
//                                focused
// --screensaver-locked holds org.freedesktop.ScreenSaver on the session bus and answers GetActive
// with true. Everything runs on GTK's main thread.
#pragma once

#include <gtk/gtk.h>

#include <cstdio>
#include <string>
#include <vector>

namespace fixture {

struct Window {
  std::string name;
  double red = 0, green = 0, blue = 0;
  int x = 0, y = 0, width = 0, height = 0;
  bool normal = false;  // a managed window titled NAME instead of an override-redirect one
  bool drawn = false;
};

extern std::vector<Window*> windows;
// Set while the ScreenSaver name is not held yet.
extern bool waiting_for_name;
// Set once "ready" is logged.
extern bool ready;

void log_line(const std::string& line);
// Marks `w` drawn (none: only rechecks) and logs "ready" once everything is.
void note_ready(GtkWidget* widget, Window* w);

// The number of values `flag` takes, or -1 when it names no widget window.
int widget_window_fields(const std::string& flag);
// Opens the window of `args`: the flag and its values.
void open_widget_window(const std::vector<std::string>& args);

void hold_screensaver_locked();

}  // namespace fixture
