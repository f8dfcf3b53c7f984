// A stand-in notification server for tests, on its own session-bus connection: answers Notify
// with increasing ids, keeps every notice and every closed id, and can invoke an action the way
// a user's click does. Its calls arrive on the main loop that the test pumps.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zanvel::app::testing {

struct Notice {
  std::uint32_t id = 0;
  std::uint32_t replaces = 0;
  std::string body;
  std::vector<std::string> actions;
};

class NotificationServer {
 public:
  NotificationServer() : bus_(private_session()) {
    if (bus_ == nullptr) return;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
    static const GDBusInterfaceVTable vtable = {&NotificationServer::call, nullptr, nullptr, {}};
    object_ = g_dbus_connection_register_object(bus_, "/org/freedesktop/Notifications", node->interfaces[0], &vtable,
                                                this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    GVariant* owned = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.Notifications", 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1,
        nullptr, nullptr);
    if (owned != nullptr) {
      guint32 reply = 0;
      g_variant_get(owned, "(u)", &reply);
      owner_ = reply == 1;
      g_variant_unref(owned);
    }
  }
  ~NotificationServer() {
    if (bus_ == nullptr) return;
    g_dbus_connection_unregister_object(bus_, object_);
    g_object_unref(bus_);
  }
  NotificationServer(const NotificationServer&) = delete;
  NotificationServer& operator=(const NotificationServer&) = delete;

  // False without a session bus or when another server holds the name.
  bool ready() const { return bus_ != nullptr && owner_; }

  // The user clicks `action` on notice `id`; a server closes the notice after it.
  void invoke(std::uint32_t id, const char* action) {
    g_dbus_connection_emit_signal(bus_, nullptr, "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                                  "ActionInvoked", g_variant_new("(us)", id, action), nullptr);
    close(id, 2);
  }
  // The notice goes away: 1 expired, 2 dismissed by the user.
  void close(std::uint32_t id, std::uint32_t reason) {
    g_dbus_connection_emit_signal(bus_, nullptr, "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                                  "NotificationClosed", g_variant_new("(uu)", id, reason), nullptr);
  }

  std::vector<Notice> notices;
  std::vector<std::uint32_t> closed_by_caller;

 private:
  static constexpr const char* kInterface = R"(<node><interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  </interface></node>)";

  static GDBusConnection* private_session() {
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (address == nullptr) return nullptr;
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    g_free(address);
    return bus;
  }

  static void call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                   GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<NotificationServer*>(data);
    if (std::string(method) == "CloseNotification") {
      guint32 id = 0;
      g_variant_get(parameters, "(u)", &id);
      self->closed_by_caller.push_back(id);
      g_dbus_method_invocation_return_value(invocation, nullptr);
      return;
    }
    Notice notice;
    const gchar* body = nullptr;
    g_variant_get_child(parameters, 1, "u", &notice.replaces);
    g_variant_get_child(parameters, 4, "&s", &body);
    notice.body = body;
    GVariant* actions = g_variant_get_child_value(parameters, 5);
    for (gsize i = 0; i < g_variant_n_children(actions); ++i) {
      const gchar* action = nullptr;
      g_variant_get_child(actions, i, "&s", &action);
      notice.actions.emplace_back(action);
    }
    g_variant_unref(actions);
    notice.id = ++self->next_id_;
    self->notices.push_back(notice);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", notice.id));
  }

  GDBusConnection* bus_ = nullptr;
  guint object_ = 0;
  bool owner_ = false;
  std::uint32_t next_id_ = 0;
};

}  // namespace zanvel::app::testing
