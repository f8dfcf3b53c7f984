#include "app/shell/tray.h"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <atomic>

#include <fmt/format.h>

#include "core/log/log.h"

namespace zanvel::shell {
namespace {

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";

void log_missing_host_once() {
  static std::atomic<bool> logged{false};
  if (!logged.exchange(true)) {
    log::write_line("tray: no StatusNotifier host; tray icon not shown");
  }
}

void on_item_activate(GtkMenuItem*, gpointer data) {
  auto* action = static_cast<std::function<void()>*>(data);
  if (*action) {
    (*action)();
  }
}

void free_action(gpointer data, GClosure*) {
  delete static_cast<std::function<void()>*>(data);
}

GtkWidget* build_menu(const std::vector<TrayMenuItem>& items) {
  GtkWidget* menu = gtk_menu_new();
  for (const auto& item : items) {
    GtkWidget* widget = nullptr;
    if (item.kind == TrayMenuItem::Kind::Separator) {
      widget = gtk_separator_menu_item_new();
    } else {
      widget = gtk_menu_item_new_with_label(item.text.c_str());
      gtk_widget_set_sensitive(widget, item.enabled);
      g_signal_connect_data(widget, "activate", G_CALLBACK(on_item_activate),
                            new std::function<void()>(item.on_activate), free_action, G_CONNECT_DEFAULT);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
  }
  gtk_widget_show_all(menu);
  return menu;
}

}  // namespace

bool status_notifier_host_present() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) {
    return false;
  }
  GVariant* owner = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner",
                                                g_variant_new("(s)", kWatcherName), G_VARIANT_TYPE("(b)"),
                                                G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  bool present = false;
  if (owner != nullptr) {
    gboolean has_owner = FALSE;
    g_variant_get(owner, "(b)", &has_owner);
    present = has_owner;
    g_variant_unref(owner);
  }
  g_object_unref(bus);
  return present;
}

std::expected<std::unique_ptr<Tray>, ShellError> Tray::create(std::string id, std::string icon, std::string title) {
  if (id.empty()) {
    return std::unexpected(ShellError{"tray: an icon needs an id"});
  }
  if (!status_notifier_host_present()) {
    log_missing_host_once();
  }
  std::unique_ptr<Tray> tray(new Tray(std::move(id)));
  tray->indicator_ = app_indicator_new(tray->id_.c_str(), icon.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (tray->indicator_ == nullptr) {
    return std::unexpected(ShellError{fmt::format("tray: cannot create the icon '{}'", tray->id_)});
  }
  app_indicator_set_title(tray->indicator_, title.c_str());
  app_indicator_set_status(tray->indicator_, APP_INDICATOR_STATUS_ACTIVE);
  tray->set_menu({});
  return tray;
}

Tray::~Tray() {
  if (indicator_ != nullptr) {
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
    g_object_unref(indicator_);
  }
}

void Tray::set_menu(std::vector<TrayMenuItem> items) {
  items_ = std::move(items);
  // The indicator takes its own reference and drops the previous menu.
  app_indicator_set_menu(indicator_, GTK_MENU(build_menu(items_)));
}

void Tray::set_icon(std::string_view icon) {
  app_indicator_set_icon_full(indicator_, std::string(icon).c_str(), id_.c_str());
}

void Tray::set_tooltip(std::string_view text) {
  app_indicator_set_title(indicator_, std::string(text).c_str());
}

std::expected<Tray*, ShellError> Trays::create(std::string id, std::string icon, std::string title) {
  if (trays_.contains(id)) {
    return std::unexpected(ShellError{fmt::format("tray: an icon '{}' exists already", id)});
  }
  auto tray = Tray::create(id, std::move(icon), std::move(title));
  if (!tray) {
    return std::unexpected(tray.error());
  }
  Tray* made = tray->get();
  trays_[std::move(id)] = std::move(*tray);
  return made;
}

Tray* Trays::find(std::string_view id) const {
  auto found = trays_.find(id);
  return found == trays_.end() ? nullptr : found->second.get();
}

void Trays::remove(std::string_view id) {
  if (auto found = trays_.find(id); found != trays_.end()) {
    trays_.erase(found);
  }
}

}  // namespace zanvel::shell
