#include "widget_windows.h"

#include <fstream>
#include <map>
#include <sstream>

namespace fixture {
namespace {

const std::map<std::string, int> kFields = {{"--editor", 2},  {"--folder", 2},  {"--password", 2},
                                            {"--browser", 3}, {"--private", 2}, {"--many", 2},
                                            {"--menu", 2},    {"--field-after-many", 3}};

gboolean on_widget_draw(GtkWidget* widget, cairo_t*, gpointer data) {
  auto* w = static_cast<Window*>(data);
  if (!w->drawn) note_ready(widget, w);
  return FALSE;
}

GtkWidget* text_view(const std::string& text) {
  GtkWidget* view = gtk_text_view_new();
  gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), text.c_str(), -1);
  gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD);
  return view;
}

std::string file_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void on_switch_page(GtkNotebook*, GtkWidget*, guint index, gpointer data) {
  if (ready) log_line("tab " + *static_cast<std::string*>(data) + " " + std::to_string(index));
}

GtkWidget* browser(const std::string& title, const std::string& address, const std::string& tabs) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
  GtkWidget* entry = gtk_entry_new();
  gtk_entry_set_text(GTK_ENTRY(entry), address.c_str());
  // Browsers' address fields are entries; GTK's own default is a plain text role.
  atk_object_set_role(gtk_widget_get_accessible(entry), ATK_ROLE_ENTRY);
  gtk_box_pack_start(GTK_BOX(box), entry, FALSE, FALSE, 0);
  GtkWidget* notebook = gtk_notebook_new();
  std::stringstream names(tabs);
  for (std::string name; std::getline(names, name, '|');) {
    gtk_notebook_append_page(GTK_NOTEBOOK(notebook), gtk_label_new(("page " + name).c_str()),
                             gtk_label_new(name.c_str()));
  }
  g_signal_connect(notebook, "switch-page", G_CALLBACK(on_switch_page), new std::string(title));
  gtk_box_pack_start(GTK_BOX(box), notebook, TRUE, TRUE, 0);
  return box;
}

GtkWidget* private_window(const std::string& text) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
  gtk_box_pack_start(GTK_BOX(box), gtk_label_new(text.c_str()), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), gtk_button_new_with_label("New Incognito Window"), FALSE, FALSE, 0);
  return box;
}

// An editor under a menu bar whose menu is closed: its entries are in the accessibility tree but
// not on screen.
GtkWidget* editor_with_menu(GtkWidget* view) {
  GtkWidget* menu = gtk_menu_new();
  for (const char* label : {"Closed Menu Entry", "Another Closed Entry"}) {
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_menu_item_new_with_label(label));
  }
  GtkWidget* file = gtk_menu_item_new_with_label("File");
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(file), menu);
  GtkWidget* bar = gtk_menu_bar_new();
  gtk_menu_shell_append(GTK_MENU_SHELL(bar), file);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), view, TRUE, TRUE, 0);
  return box;
}

// Columns of 100 labels side by side, all on screen: no one container holds more than 100.
GtkWidget* many_labels(int count) {
  GtkWidget* columns = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  GtkWidget* column = nullptr;
  for (int i = 1; i <= count; ++i) {
    if ((i - 1) % 100 == 0) {
      column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
      gtk_box_pack_start(GTK_BOX(columns), column, FALSE, FALSE, 0);
    }
    gtk_box_pack_start(GTK_BOX(column), gtk_label_new(("item " + std::to_string(i)).c_str()), FALSE, FALSE, 0);
  }
  return columns;
}

// A text view holding `text` after `count` labels: a search for the focus meets the labels first.
std::pair<GtkWidget*, GtkWidget*> field_after_many(int count, const std::string& text) {
  GtkWidget* view = text_view(text);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(box), many_labels(count), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), view, TRUE, TRUE, 0);
  return {box, view};
}

// The content of the window of `args`, and the widget that takes the focus (none: GTK's choice).
std::pair<GtkWidget*, GtkWidget*> content(const std::vector<std::string>& args) {
  const std::string& flag = args[0];
  if (flag == "--editor") {
    GtkWidget* view = text_view(file_text(args[2]));
    return {view, view};
  }
  if (flag == "--folder") {
    GtkWidget* view = text_view(args[2]);
    return {view, view};
  }
  if (flag == "--menu") {
    GtkWidget* view = text_view(args[2]);
    return {editor_with_menu(view), view};
  }
  if (flag == "--password") {
    GtkWidget* entry = gtk_entry_new();
    gtk_entry_set_visibility(GTK_ENTRY(entry), FALSE);
    gtk_entry_set_text(GTK_ENTRY(entry), args[2].c_str());
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
    gtk_box_pack_start(GTK_BOX(box), gtk_label_new("Vault pass phrase"), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), entry, FALSE, FALSE, 0);
    return {box, entry};
  }
  if (flag == "--browser") return {browser(args[1], args[2], args[3]), nullptr};
  if (flag == "--private") return {private_window(args[2]), nullptr};
  if (flag == "--field-after-many") return field_after_many(std::stoi(args[2]), args[3]);
  return {many_labels(std::stoi(args[2])), nullptr};
}

gboolean focus_on_map(GtkWidget* window, GdkEvent*, gpointer focus) {
  gtk_window_set_focus(GTK_WINDOW(window), GTK_WIDGET(focus));
  gtk_widget_grab_focus(GTK_WIDGET(focus));
  return FALSE;
}

void on_screensaver_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                         GVariant*, GDBusMethodInvocation* invocation, gpointer) {
  if (std::string(method) == "GetActive") {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", TRUE));
  } else {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
  }
}

void on_bus(GDBusConnection* connection, const gchar*, gpointer) {
  static const char* kXml =
      "<node><interface name='org.freedesktop.ScreenSaver'>"
      "<method name='GetActive'><arg type='b' direction='out'/></method>"
      "</interface></node>";
  static GDBusInterfaceVTable vtable = {on_screensaver_call, nullptr, nullptr, {}};
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kXml, nullptr);
  g_dbus_connection_register_object(connection, "/org/freedesktop/ScreenSaver", info->interfaces[0], &vtable,
                                    nullptr, nullptr, nullptr);
}

void on_name(GDBusConnection*, const gchar*, gpointer) {
  waiting_for_name = false;
  note_ready(nullptr, nullptr);
}

}  // namespace

int widget_window_fields(const std::string& flag) {
  auto found = kFields.find(flag);
  return found == kFields.end() ? -1 : found->second;
}

void open_widget_window(const std::vector<std::string>& args) {
  auto* w = new Window{.name = args[1], .normal = true};
  windows.push_back(w);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), args[1].c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), 420, 240);
  g_object_set_data(G_OBJECT(window), "first", window);
  auto [child, focus] = content(args);
  gtk_container_add(GTK_CONTAINER(window), child);
  g_signal_connect_after(window, "draw", G_CALLBACK(on_widget_draw), w);
  if (focus != nullptr) g_signal_connect(window, "map-event", G_CALLBACK(focus_on_map), focus);
  gtk_widget_show_all(window);
  gtk_window_present(GTK_WINDOW(window));
}

void hold_screensaver_locked() {
  waiting_for_name = true;
  g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.ScreenSaver", G_BUS_NAME_OWNER_FLAGS_NONE, on_bus, on_name,
                 nullptr, nullptr, nullptr);
}

}  // namespace fixture
