// Where delivered reminders and briefs go on the desktop: a notification through the session
// bus's org.freedesktop.Notifications and the island's nudge. Safe from any thread: the bus call
// is asynchronous (its reply is read on the default main context) and the nudge callback says
// where it runs.
#pragma once

#include <functional>
#include <string>

#include "core/proactive/ports.h"

typedef struct _GDBusConnection GDBusConnection;

namespace zanvel::app {

class DesktopSink final : public zanvel::proactive::ProactiveSink {
 public:
  using Nudge = std::function<void(std::string)>;

  // Takes over `bus`, which may be null (no session bus): then only the nudge shows the message.
  DesktopSink(GDBusConnection* bus, Nudge nudge);
  ~DesktopSink() override;
  DesktopSink(const DesktopSink&) = delete;
  DesktopSink& operator=(const DesktopSink&) = delete;

  void deliver(const std::string& text) override;

 private:
  GDBusConnection* bus_;
  Nudge nudge_;
};

// The session bus, or null when none answers.
GDBusConnection* session_bus();

}  // namespace zanvel::app
