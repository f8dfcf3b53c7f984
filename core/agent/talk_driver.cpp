#include "core/agent/talk_driver.h"

#include <limits>
#include <optional>
#include <vector>

#include "core/runtime/clock.h"

namespace zanvel::agent {

namespace {

using Events = runtime::Receiver<desktop::TalkKeyEvent>;

// Sends in order; false once the receiver is gone.
boost::asio::awaitable<bool> send_all(const runtime::Sender<TalkGesture>& gestures,
                               const std::vector<TalkGesture>& batch) {
  for (auto gesture : batch) {
    if (!co_await gestures.send(gesture)) {
      co_return false;
    }
  }
  co_return true;
}

// Handles every waiting event; false once the receiver is gone. Sets `stopped` when the
// channel has closed and is drained.
boost::asio::awaitable<bool> drain(Events& events, GestureMachine& machine, const TalkRouteFunction& route,
                            const runtime::Sender<TalkGesture>& gestures, bool& stopped) {
  for (;;) {
    const bool closed = events.is_closed();
    auto event = events.try_recv();
    if (!event) {
      stopped = closed;
      co_return true;
    }
    const bool needs_route = event->kind == desktop::TalkKeyKind::Press && machine.starts_gesture();
    auto batch = machine.step(*event, needs_route ? route() : TalkRoute::Voice);
    if (!co_await send_all(gestures, batch)) {
      co_return false;
    }
  }
}

}  // namespace

boost::asio::awaitable<std::expected<void, desktop::InputActionError>> run_talk_driver(
    desktop::TalkKeyPort& port, TalkRouteFunction route, runtime::Sender<TalkGesture> gestures) {
  auto [sender, events] =
      runtime::channel<desktop::TalkKeyEvent>(std::numeric_limits<std::size_t>::max());
  auto guard = port.start(std::move(sender));
  if (!guard) {
    co_return std::unexpected(guard.error());
  }
  GestureMachine machine;
  bool stopped = false;
  for (;;) {
    // Read before draining: every event queued by this instant is taken before the tick.
    const auto now = runtime::now();
    if (!co_await drain(events, machine, route, gestures, stopped)) {
      break;
    }
    if (auto gesture = machine.tick(now)) {
      if (!co_await gestures.send(*gesture)) {
        break;
      }
    }
    if (stopped || gestures.is_closed()) {
      break;
    }
    // Woken by a key as soon as it arrives, else by the machine's deadline; with no deadline
    // pending, by a key alone.
    (void)co_await events.wait_until(machine.deadline().value_or(runtime::Clock::time_point::max()));
  }
  co_return std::expected<void, desktop::InputActionError>{};
}

}  // namespace zanvel::agent
