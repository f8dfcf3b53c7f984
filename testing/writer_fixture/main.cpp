// The writer's fixture window: another program with a text view, a one-line entry and a password
// entry, driven over a line protocol. Usage: zanvel-writer-fixture [--typed-only]
//
// Standard input takes one JSON command a line; each carries an "id" that its reply repeats, so
// a reply can never be taken for another command's:
//   {"id":N,"op":"set_view","text":T,"start":S,"len":L}  view holds T, focused, L chars from S selected
//   {"id":N,"op":"focus_secondary"}                    the entry is focused, its text kept
//   {"id":N,"op":"focus_secure","secret":T}            the password entry holds T, focused
//   {"id":N,"op":"read"}                               {"id":N,"view":..,"field":..,"secure":..,
//                                                       "x":..,"y":..,"w":..,"h":..} (the view's
//                                                       screen rectangle)
//   {"id":N,"op":"clipboard"}                          {"id":N,"clipboard":T or null}
//   {"id":N,"op":"close"}                              closes the window, no reply
// Other commands answer {"id":N,"ok":true} once the window has the keyboard focus (after 2 s at
// the latest), so that keys sent after the reply reach the focused control. An unknown op or a line that is not a command object
// gets no reply. The first line out is {"ready":true}, once the window is shown and the view has
// the focus. The end of standard input closes the window.
//
// Screen readers name the three fields "Draft", "Line" and "Secret".
//
// --typed-only: the view refuses text inserted more than one character at a time (a paste or a
// whole value set through accessibility), as fields that take only typed keys do.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <deque>
#include <iostream>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

constexpr const char* kTitle = "Zanvel writer selftest";
constexpr const char* kCss =
    "window { background-color: rgb(248, 249, 252); }"
    "#label, #view { font: 11pt sans-serif; }"
    "#field, #secure { font: 10pt sans-serif; }";

struct Fixture {
  GtkWidget* window = nullptr;
  GtkWidget* view = nullptr;
  GtkWidget* field = nullptr;
  GtkWidget* secure = nullptr;
  GIOChannel* input = nullptr;
  bool ready = false;
  bool own_change = false;  // the fixture itself is setting the view's text
  std::deque<std::optional<std::string>> lines;  // read, not served yet; none: the input ended
  bool serving = false;                          // an idle source serves `lines`
  std::optional<json> held_reply;  // a focus command's reply, held until the window has the focus
  guint held_limit = 0;            // the source that gives up holding it
};

constexpr guint kActiveWaitMs = 2000;

void write_line(const json& line) {
  std::cout << line.dump() << '\n' << std::flush;
}

void send_held_reply(Fixture& f) {
  if (f.held_limit != 0) g_source_remove(f.held_limit);
  f.held_limit = 0;
  if (f.held_reply) write_line(*f.held_reply);
  f.held_reply.reset();
}

gboolean on_hold_limit(gpointer data) {
  auto& f = *static_cast<Fixture*>(data);
  f.held_limit = 0;
  send_held_reply(f);
  return G_SOURCE_REMOVE;
}

void on_active_changed(GObject*, GParamSpec*, gpointer data) {
  auto& f = *static_cast<Fixture*>(data);
  if (gtk_window_is_active(GTK_WINDOW(f.window))) send_held_reply(f);
}

// Writes `reply` now when the window has the keyboard focus, else once it has it (2 s at most),
// so that keys sent after the reply reach the focused control.
void reply_when_active(Fixture& f, json reply) {
  send_held_reply(f);
  if (gtk_window_is_active(GTK_WINDOW(f.window))) {
    write_line(reply);
    return;
  }
  f.held_reply = std::move(reply);
  f.held_limit = g_timeout_add(kActiveWaitMs, on_hold_limit, &f);
}

// Raises the window above others and gives it the input focus, as a user's click would. A window
// that is active already is left as it is: restacking it would move the focus away and back.
void bring_to_front(Fixture& f, GtkWidget* control) {
  gtk_widget_grab_focus(control);
  if (gtk_window_is_active(GTK_WINDOW(f.window))) return;
  gtk_window_set_keep_above(GTK_WINDOW(f.window), TRUE);
  GdkWindow* gdk_window = gtk_widget_get_window(f.window);
  const guint32 now = gdk_window != nullptr ? gdk_x11_get_server_time(gdk_window) : GDK_CURRENT_TIME;
  gtk_window_present_with_time(GTK_WINDOW(f.window), now);
  gtk_window_set_keep_above(GTK_WINDOW(f.window), FALSE);
}

GtkTextBuffer* view_buffer(const Fixture& f) { return gtk_text_view_get_buffer(GTK_TEXT_VIEW(f.view)); }

std::string view_text(const Fixture& f) {
  GtkTextIter start, end;
  gtk_text_buffer_get_bounds(view_buffer(f), &start, &end);
  gchar* text = gtk_text_buffer_get_text(view_buffer(f), &start, &end, TRUE);
  std::string copy(text);
  g_free(text);
  return copy;
}

void set_view(Fixture& f, const std::string& text, int start, int length) {
  GtkTextBuffer* buffer = view_buffer(f);
  f.own_change = true;
  gtk_text_buffer_set_text(buffer, text.c_str(), -1);
  f.own_change = false;
  bring_to_front(f, f.view);
  GtkTextIter from, to;
  gtk_text_buffer_get_iter_at_offset(buffer, &from, start);
  gtk_text_buffer_get_iter_at_offset(buffer, &to, start + length);
  gtk_text_buffer_select_range(buffer, &to, &from);
}

json read_reply(const Fixture& f) {
  GtkAllocation box;
  gtk_widget_get_allocation(f.view, &box);
  int x = 0, y = 0, origin_x = 0, origin_y = 0;
  gtk_widget_translate_coordinates(f.view, f.window, 0, 0, &x, &y);
  if (GdkWindow* gdk_window = gtk_widget_get_window(f.window)) gdk_window_get_origin(gdk_window, &origin_x, &origin_y);
  return {{"view", view_text(f)},
          {"field", gtk_entry_get_text(GTK_ENTRY(f.field))},
          {"secure", gtk_entry_get_text(GTK_ENTRY(f.secure))},
          {"x", origin_x + x},
          {"y", origin_y + y},
          {"w", box.width},
          {"h", box.height}};
}

json clipboard_reply() {
  gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
  json reply{{"clipboard", nullptr}};
  if (text != nullptr) reply["clipboard"] = text;
  g_free(text);
  return reply;
}

// Acts on one command; false when the fixture is to close.
bool serve(Fixture& f, const std::string& line) {
  json command = json::parse(line, nullptr, false);
  if (!command.is_object() || !command.contains("id") || !command["op"].is_string()) return true;
  const std::string op = command["op"];
  json reply{{"ok", true}};
  try {
    if (op == "set_view") {
      set_view(f, command.at("text").get<std::string>(), command.at("start").get<int>(), command.at("len").get<int>());
    } else if (op == "focus_secondary") {
      bring_to_front(f, f.field);
    } else if (op == "focus_secure") {
      gtk_entry_set_text(GTK_ENTRY(f.secure), command.at("secret").get<std::string>().c_str());
      bring_to_front(f, f.secure);
    } else if (op == "read") {
      reply = read_reply(f);
    } else if (op == "clipboard") {
      reply = clipboard_reply();
    } else if (op == "close") {
      return false;
    } else {
      std::cerr << "zanvel-writer-fixture: unknown op " << op << '\n';
      return true;
    }
  } catch (const json::exception& error) {
    std::cerr << "zanvel-writer-fixture: bad " << op << ": " << error.what() << '\n';
    return true;
  }
  reply["id"] = command["id"];
  if (op == "read" || op == "clipboard") {
    send_held_reply(f);
    write_line(reply);
  } else {
    reply_when_active(f, std::move(reply));
  }
  return true;
}

// Serves the oldest command line; the end of the input (none) closes the window.
gboolean serve_next(gpointer data) {
  auto& f = *static_cast<Fixture*>(data);
  std::optional<std::string> line = std::move(f.lines.front());
  f.lines.pop_front();
  if (!line || !serve(f, *line)) {
    gtk_widget_destroy(f.window);
    return G_SOURCE_REMOVE;
  }
  if (!f.lines.empty()) return G_SOURCE_CONTINUE;
  f.serving = false;
  return G_SOURCE_REMOVE;
}

// Takes one line of the input. It is served once every input event the X server had sent by
// now is handled, so that keys typed before a command never land after it.
gboolean on_input(GIOChannel* channel, GIOCondition, gpointer data) {
  auto& f = *static_cast<Fixture*>(data);
  gchar* line = nullptr;
  gsize length = 0;
  const GIOStatus status = g_io_channel_read_line(channel, &line, &length, nullptr, nullptr);
  if (status == G_IO_STATUS_AGAIN) return TRUE;
  std::optional<std::string> text;
  if (status == G_IO_STATUS_NORMAL) {
    text = std::string(line, length);
    while (!text->empty() && (text->back() == '\n' || text->back() == '\r')) text->pop_back();
  }
  g_free(line);
  f.lines.push_back(std::move(text));
  gdk_display_sync(gdk_display_get_default());
  if (!f.serving) {
    f.serving = true;
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, serve_next, &f, nullptr);
  }
  return status == G_IO_STATUS_NORMAL;
}

gboolean on_view_key(GtkWidget* view, GdkEventKey* event, gpointer) {
  const bool ctrl_a = (event->state & GDK_CONTROL_MASK) && (event->keyval == GDK_KEY_a || event->keyval == GDK_KEY_A);
  if (!ctrl_a) return FALSE;
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
  GtkTextIter start, end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  gtk_text_buffer_select_range(buffer, &end, &start);
  return TRUE;
}

void on_typed_only_insert(GtkTextBuffer* buffer, GtkTextIter*, gchar* text, gint, gpointer data) {
  const auto& f = *static_cast<Fixture*>(data);
  if (!f.own_change && g_utf8_strlen(text, -1) > 1) g_signal_stop_emission_by_name(buffer, "insert-text");
}

gboolean on_first_draw(GtkWidget*, cairo_t*, gpointer data) {
  auto& f = *static_cast<Fixture*>(data);
  if (f.ready) return FALSE;
  f.ready = true;
  bring_to_front(f, f.view);
  f.input = g_io_channel_unix_new(0);
  g_io_add_watch(f.input, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), on_input, &f);
  write_line({{"ready", true}});
  return FALSE;
}

// Puts `widget` at its place; `name` is its style name, `spoken` the name screen readers give it.
GtkWidget* place(GtkWidget* fixed, GtkWidget* widget, const char* name, const char* spoken, int x, int y, int width,
                 int height) {
  gtk_widget_set_name(widget, name);
  if (spoken != nullptr) atk_object_set_name(gtk_widget_get_accessible(widget), spoken);
  gtk_widget_set_size_request(widget, width, height);
  gtk_fixed_put(GTK_FIXED(fixed), widget, x, y);
  return widget;
}

void build(Fixture& f, bool typed_only) {
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, kCss, -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  f.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(f.window), kTitle);
  gtk_window_set_default_size(GTK_WINDOW(f.window), 560, 360);
  gtk_window_move(GTK_WINDOW(f.window), 220, 200);
  GtkWidget* fixed = gtk_fixed_new();
  gtk_container_add(GTK_CONTAINER(f.window), fixed);
  GtkWidget* label = place(fixed, gtk_label_new("Tamsel: Are you free for lunch around 3?"), "label", nullptr, 24, 18, 490, 26);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  f.view = place(fixed, gtk_text_view_new(), "view", "Draft", 24, 54, 490, 140);
  gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(f.view), GTK_WRAP_WORD_CHAR);
  g_signal_connect(f.view, "key-press-event", G_CALLBACK(on_view_key), nullptr);
  if (typed_only) g_signal_connect(view_buffer(f), "insert-text", G_CALLBACK(on_typed_only_insert), &f);
  f.field = place(fixed, gtk_entry_new(), "field", "Line", 24, 210, 490, 28);
  f.secure = place(fixed, gtk_entry_new(), "secure", "Secret", 24, 250, 490, 28);
  gtk_entry_set_visibility(GTK_ENTRY(f.secure), FALSE);
  g_signal_connect(f.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_signal_connect(f.window, "notify::is-active", G_CALLBACK(on_active_changed), &f);
  g_signal_connect_after(f.window, "draw", G_CALLBACK(on_first_draw), &f);
  gtk_widget_show_all(f.window);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  bool typed_only = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--typed-only") {
      typed_only = true;
    } else {
      std::cerr << "usage: zanvel-writer-fixture [--typed-only]\n";
      return 2;
    }
  }
  Fixture fixture;
  build(fixture, typed_only);
  gtk_main();
  if (fixture.input != nullptr) g_io_channel_unref(fixture.input);
  return 0;
}
