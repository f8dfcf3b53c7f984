#include "app/meeting/notices.h"

#include <gio/gio.h>

#include "core/log/log.h"

namespace zanvel::app {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";

struct ShownReply {
  std::weak_ptr<NotificationPrompts> prompts;
  std::uint64_t request = 0;
};

void shown(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<ShownReply> reply(static_cast<ShownReply*>(data));
  GError* error = nullptr;
  GVariant* value = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (error != nullptr) {
    log::write_line(std::string("meeting: notification failed: ") + error->message);
    g_error_free(error);
    return;
  }
  guint32 id = 0;
  g_variant_get(value, "(u)", &id);
  g_variant_unref(value);
  if (auto prompts = reply->prompts.lock()) prompts->on_shown(reply->request, id);
}

void action_invoked(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                    gpointer data) {
  guint32 id = 0;
  const gchar* action = nullptr;
  g_variant_get(parameters, "(u&s)", &id, &action);
  static_cast<NotificationPrompts*>(data)->on_action(id, action ? action : "");
}

void closed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
            gpointer data) {
  guint32 id = 0;
  guint32 reason = 0;
  g_variant_get(parameters, "(uu)", &id, &reason);
  static_cast<NotificationPrompts*>(data)->on_closed(id);
}

}  // namespace

std::shared_ptr<NotificationPrompts> NotificationPrompts::create(GDBusConnection* bus) {
  std::shared_ptr<NotificationPrompts> prompts(new NotificationPrompts(bus));
  // The subscriptions end in the destructor, before the object goes, so the raw pointer is safe.
  prompts->subscription_action_ = g_dbus_connection_signal_subscribe(
      bus, nullptr, kService, "ActionInvoked", kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, action_invoked,
      prompts.get(), nullptr);
  prompts->subscription_closed_ = g_dbus_connection_signal_subscribe(
      bus, nullptr, kService, "NotificationClosed", kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, closed, prompts.get(),
      nullptr);
  return prompts;
}

NotificationPrompts::~NotificationPrompts() {
  g_dbus_connection_signal_unsubscribe(bus_, subscription_action_);
  g_dbus_connection_signal_unsubscribe(bus_, subscription_closed_);
  g_object_unref(bus_);
}

void NotificationPrompts::show(Kind kind, const char* body, bool with_actions) {
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  if (with_actions && kind == Kind::Offer) {
    for (const char* text : {"take-notes", "Take notes", "not-now", "Not now"}) g_variant_builder_add(&actions, "s", text);
  } else if (with_actions) {
    for (const char* text : {"stop", "Stop"}) g_variant_builder_add(&actions, "s", text);
  }
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  if (with_actions) g_variant_builder_add(&hints, "{sv}", "resident", g_variant_new_boolean(TRUE));
  std::uint64_t request = 0;
  std::uint32_t replaces = 0;
  {
    std::lock_guard lock(mutex_);
    if (with_actions) {
      request = ++request_;
      replaces = shown_id_;
      shown_id_ = 0;
    }
  }
  GVariant* args = g_variant_new("(susssasa{sv}i)", "Zanvel", replaces, "", "Zanvel", body, &actions, &hints,
                                 with_actions ? 0 : -1);
  auto* reply = new ShownReply{with_actions ? weak_from_this() : std::weak_ptr<NotificationPrompts>(), request};
  g_dbus_connection_call(bus_, kService, kPath, kService, "Notify", args, G_VARIANT_TYPE("(u)"),
                         G_DBUS_CALL_FLAGS_NONE, -1, nullptr, shown, reply);
}

void NotificationPrompts::offer(std::function<void(meeting::OfferAnswer)> answered) {
  {
    std::lock_guard lock(mutex_);
    answered_ = std::move(answered);
    stop_ = nullptr;
  }
  show(Kind::Offer, "Take notes for this call?", true);
}

void NotificationPrompts::recording(std::function<void()> stop) {
  {
    std::lock_guard lock(mutex_);
    answered_ = nullptr;
    stop_ = std::move(stop);
  }
  show(Kind::Recording, "Taking notes for this call.", true);
}

void NotificationPrompts::withdraw() {
  {
    std::lock_guard lock(mutex_);
    answered_ = nullptr;
    stop_ = nullptr;
    ++request_;
  }
  close_shown();
}

void NotificationPrompts::close_shown() {
  std::uint32_t id = 0;
  {
    std::lock_guard lock(mutex_);
    id = std::exchange(shown_id_, 0);
  }
  if (id == 0) return;
  g_dbus_connection_call(bus_, kService, kPath, kService, "CloseNotification", g_variant_new("(u)", id), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
}

void NotificationPrompts::tell(const std::string& sentence) { show(Kind::Recording, sentence.c_str(), false); }

void NotificationPrompts::on_shown(std::uint64_t request, std::uint32_t id) {
  bool stale = false;
  {
    std::lock_guard lock(mutex_);
    if (request == request_) {
      shown_id_ = id;
    } else {
      stale = true;
    }
  }
  // A notice withdrawn before the server answered goes as soon as its id is known.
  if (stale) {
    g_dbus_connection_call(bus_, kService, kPath, kService, "CloseNotification", g_variant_new("(u)", id), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
  }
}

void NotificationPrompts::on_action(std::uint32_t id, const std::string& action) {
  std::function<void(meeting::OfferAnswer)> answered;
  std::function<void()> stop;
  {
    std::lock_guard lock(mutex_);
    if (id == 0 || id != shown_id_) return;
    if (action == "take-notes" || action == "not-now") answered = std::exchange(answered_, nullptr);
    if (action == "stop") stop = std::exchange(stop_, nullptr);
  }
  if (answered) answered(action == "take-notes" ? meeting::OfferAnswer::TakeNotes : meeting::OfferAnswer::NotNow);
  if (stop) stop();
}

void NotificationPrompts::on_closed(std::uint32_t id) {
  std::function<void(meeting::OfferAnswer)> answered;
  {
    std::lock_guard lock(mutex_);
    if (id == 0 || id != shown_id_) return;
    shown_id_ = 0;
    answered = std::exchange(answered_, nullptr);
  }
  if (answered) answered(meeting::OfferAnswer::NotNow);
}

}  // namespace zanvel::app
