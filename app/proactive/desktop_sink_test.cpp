#include "app/proactive/desktop_sink.h"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <gio/gio.h>

namespace zanvel::app {
namespace {

constexpr const char* kInterface = R"(<node><interface name="org.freedesktop.Notifications">
  <method name="Notify">
    <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
    <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
  </method></interface></node>)";

// A stand-in notification server on its own connection: keeps the body of every Notify.
class NotificationServer {
 public:
  explicit NotificationServer(GDBusConnection* bus) : bus_(bus) {
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
    static const GDBusInterfaceVTable vtable = {&NotificationServer::call, nullptr, nullptr, {}};
    id_ = g_dbus_connection_register_object(bus_, "/org/freedesktop/Notifications", node->interfaces[0], &vtable, this,
                                            nullptr, nullptr);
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
    g_dbus_connection_unregister_object(bus_, id_);
    g_object_unref(bus_);
  }

  bool owner() const { return owner_; }
  std::vector<std::string> bodies;

 private:
  static void call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                   GDBusMethodInvocation* invocation, gpointer self) {
    const gchar* body = nullptr;
    g_variant_get_child(parameters, 4, "&s", &body);
    static_cast<NotificationServer*>(self)->bodies.emplace_back(body);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 1u));
  }

  GDBusConnection* bus_;
  guint id_ = 0;
  bool owner_ = false;
};

GDBusConnection* private_session() {
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (address == nullptr) return nullptr;
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address, static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  g_free(address);
  return bus;
}

TEST(DesktopSink, ShowsTheMessageAsANotificationAndANudge) {
  GDBusConnection* server_bus = private_session();
  if (server_bus == nullptr) GTEST_SKIP() << "no session bus";
  NotificationServer server(server_bus);
  ASSERT_TRUE(server.owner());

  std::vector<std::string> nudges;
  DesktopSink sink(session_bus(), [&nudges](std::string text) { nudges.push_back(std::move(text)); });
  sink.deliver("Reminder: tea");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (server.bodies.empty() && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, TRUE);
  EXPECT_EQ(server.bodies, std::vector<std::string>{"Reminder: tea"});
  EXPECT_EQ(nudges, std::vector<std::string>{"Reminder: tea"});
}

}  // namespace
}  // namespace zanvel::app
