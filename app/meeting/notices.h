// The meeting notices on the desktop, through the session bus's org.freedesktop.Notifications:
// the offer "Take notes for this call?" (actions "take-notes" and "not-now"; an offer closed
// without an answer counts as "not-now"), the recording notice with "stop", and the outcome.
// Build it on the main thread: the server's signals then arrive on the main loop. Its other calls
// are safe from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "core/meeting/ports.h"

typedef struct _GDBusConnection GDBusConnection;

namespace zanvel::app {

class NotificationPrompts final : public meeting::MeetingPrompts,
                                  public std::enable_shared_from_this<NotificationPrompts> {
 public:
  // Takes over `bus`, which must not be null.
  static std::shared_ptr<NotificationPrompts> create(GDBusConnection* bus);
  ~NotificationPrompts() override;
  NotificationPrompts(const NotificationPrompts&) = delete;
  NotificationPrompts& operator=(const NotificationPrompts&) = delete;

  void offer(std::function<void(meeting::OfferAnswer)> answered) override;
  void recording(std::function<void()> stop) override;
  void withdraw() override;
  void tell(const std::string& sentence) override;

  // What the server said about one of its notifications.
  void on_action(std::uint32_t id, const std::string& action);
  void on_closed(std::uint32_t id);
  void on_shown(std::uint64_t request, std::uint32_t id);

 private:
  explicit NotificationPrompts(GDBusConnection* bus) : bus_(bus) {}
  enum class Kind { Offer, Recording };
  void show(Kind kind, const char* body, bool with_actions);
  void close_shown();

  GDBusConnection* bus_;
  unsigned subscription_action_ = 0;
  unsigned subscription_closed_ = 0;
  std::mutex mutex_;
  // The notice now up: its request number, its id once the server answered, its callbacks.
  std::uint64_t request_ = 0;
  std::uint32_t shown_id_ = 0;
  std::function<void(meeting::OfferAnswer)> answered_;
  std::function<void()> stop_;
};

}  // namespace zanvel::app
