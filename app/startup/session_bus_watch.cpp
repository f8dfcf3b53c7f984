#include "app/startup/session_bus_watch.h"

#include <gio/gio.h>

#include "app/shell/main_loop.h"
#include "core/log/log.h"

namespace zanvel::app {
namespace {

void on_closed(GDBusConnection*, gboolean, GError*, gpointer) {
  log::write_line("app: the session bus closed; quitting");
  shell::exit_event_loop(0);
}

}  // namespace

SessionBusWatch::SessionBusWatch() {
  bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus_ == nullptr) {
    return;
  }
  // GLib's own answer to a closed bus is a SIGTERM to the process; the watch quits instead.
  g_dbus_connection_set_exit_on_close(bus_, FALSE);
  handler_ = g_signal_connect(bus_, "closed", G_CALLBACK(on_closed), nullptr);
}

SessionBusWatch::~SessionBusWatch() {
  if (bus_ == nullptr) {
    return;
  }
  g_signal_handler_disconnect(bus_, handler_);
  g_object_unref(bus_);
}

}  // namespace zanvel::app
