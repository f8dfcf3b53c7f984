// DesktopChanges: counts the X events that make a kept monitor layout or top-level window list
// stale: RandR notifications and the root's own resize for monitors; maps, unmaps, moves,
// restacks and reparents below the root for windows. A thread reads the connection's events as
// they come, so none pile up between captures (after waking for others' replies it keeps off the
// socket for a moment); `catch_up` also counts those already read with other replies, so after
// any reply it has seen every event the server sent before it. Safe from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "core/util/unique_fd.h"
#include "platform/linux/x11/connection.h"

namespace zanvel::platform::screen {

class DesktopChanges {
 public:
  struct Counts {
    std::uint64_t monitors = 0;
    std::uint64_t windows = 0;
    friend bool operator==(const Counts&, const Counts&) = default;
  };

  explicit DesktopChanges(std::shared_ptr<x11::XConnection> x);
  ~DesktopChanges();
  DesktopChanges(const DesktopChanges&) = delete;
  DesktopChanges& operator=(const DesktopChanges&) = delete;

  // False when the events could not be selected: nothing kept may then be trusted.
  bool watching() const { return thread_.joinable(); }
  // The counts after every event already read from the connection; no round trip.
  Counts catch_up();
  // The same, after also reading what has arrived on the socket, without waiting.
  Counts read_arrived();

 private:
  bool select_events();
  void run();
  void count(const xcb_generic_event_t& event);
  // Counts every event `next` hands out (the lock held); whether there was one.
  bool count_all(xcb_generic_event_t* (*next)(xcb_connection_t*));

  std::shared_ptr<x11::XConnection> x_;
  std::uint8_t randr_first_event_ = 0;
  std::mutex mutex_;
  Counts counts_;
  util::UniqueFd stop_;
  std::thread thread_;
};

}  // namespace zanvel::platform::screen
