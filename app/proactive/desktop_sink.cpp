#include "app/proactive/desktop_sink.h"

#include "core/log/log.h"

#include <gio/gio.h>

namespace zanvel::app {
namespace {

// Logs a refused notification; the text itself is never logged.
void notified(GObject* source, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply != nullptr) g_variant_unref(reply);
  if (error != nullptr) {
    log::write_line(std::string("proactive: notification failed: ") + error->message);
    g_error_free(error);
  }
}

}  // namespace

DesktopSink::DesktopSink(GDBusConnection* bus, Nudge nudge) : bus_(bus), nudge_(std::move(nudge)) {}

DesktopSink::~DesktopSink() {
  if (bus_ != nullptr) g_object_unref(bus_);
}

void DesktopSink::deliver(const std::string& text) {
  if (bus_ != nullptr) {
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    GVariant* args = g_variant_new("(susssasa{sv}i)", "Zanvel", 0u, "", "Zanvel", text.c_str(), &actions, &hints, -1);
    g_dbus_connection_call(bus_, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                           "org.freedesktop.Notifications", "Notify", args, G_VARIANT_TYPE("(u)"),
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, notified, nullptr);
  }
  if (nudge_) nudge_(text);
}

GDBusConnection* session_bus() { return g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr); }

}  // namespace zanvel::app
