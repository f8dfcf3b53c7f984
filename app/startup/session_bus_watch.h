// Ends the app with its desktop session: when the session bus closes (the session's
// dbus-run-session ended, as at logout), the tray, notifications and the secret store are gone,
// so the event loop is ended as the tray's Quit would. Main thread only.
#pragma once

typedef struct _GDBusConnection GDBusConnection;

namespace zanvel::app {

class SessionBusWatch {
 public:
  // Watches the session bus when there is one; without one there is nothing to end with.
  SessionBusWatch();
  ~SessionBusWatch();
  SessionBusWatch(const SessionBusWatch&) = delete;
  SessionBusWatch& operator=(const SessionBusWatch&) = delete;

 private:
  GDBusConnection* bus_ = nullptr;
  unsigned long handler_ = 0;
};

}  // namespace zanvel::app
