#include "core/agent/talk_driver.h"

#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>

#include "core/runtime/timer.h"

namespace zanvel::agent {

namespace {

namespace asio = boost::asio;

// The key's events as the driver sees them. A reader task on the driver's strand moves each
// event here as it arrives and cuts the driver's wait short, so the driver takes a key at once
// instead of at its next poll. Touched only on that strand.
struct Inbox {
  std::deque<desktop::TalkKeyEvent> events;
  bool closed = false;
  runtime::Timer wake;
};

asio::awaitable<void> read_key(runtime::Receiver<desktop::TalkKeyEvent> events, std::shared_ptr<Inbox> inbox) {
  while (auto event = co_await events.recv()) {
    inbox->events.push_back(*event);
    inbox->wake.cancel();
  }
  inbox->closed = true;
  inbox->wake.cancel();
}

// Sends in order; false once the receiver is gone.
asio::awaitable<bool> send_all(const runtime::Sender<TalkGesture>& gestures, const std::vector<TalkGesture>& batch) {
  for (auto gesture : batch) {
    if (!co_await gestures.send(gesture)) {
      co_return false;
    }
  }
  co_return true;
}

// Handles every waiting event; false once the receiver is gone. Sets `stopped` when the
// channel has closed and is drained.
asio::awaitable<bool> drain(Inbox& inbox, GestureMachine& machine, const TalkRouteFunction& route,
                            const runtime::Sender<TalkGesture>& gestures, bool& stopped) {
  while (!inbox.events.empty()) {
    const auto event = inbox.events.front();
    inbox.events.pop_front();
    const bool needs_route = event.kind == desktop::TalkKeyKind::Press && machine.starts_gesture();
    auto batch = machine.step(event, needs_route ? route() : TalkRoute::Voice);
    if (!co_await send_all(gestures, batch)) {
      co_return false;
    }
  }
  stopped = inbox.closed;
  co_return true;
}

// Sleeps until `wake` or an event, whichever comes first.
asio::awaitable<void> wait_for_key(Inbox& inbox, runtime::Clock::time_point wake) {
  if (!inbox.events.empty() || inbox.closed) {
    co_return;
  }
  inbox.wake.expires_at(wake);
  (void)co_await inbox.wake.async_wait();
}

}  // namespace

asio::awaitable<std::expected<void, desktop::InputActionError>> run_talk_driver(
    desktop::TalkKeyPort& port, TalkRouteFunction route, runtime::Sender<TalkGesture> gestures) {
  auto [sender, events] = runtime::channel<desktop::TalkKeyEvent>(std::numeric_limits<std::size_t>::max());
  auto guard = port.start(std::move(sender));
  if (!guard) {
    co_return std::unexpected(guard.error());
  }
  auto inbox = std::make_shared<Inbox>();
  asio::co_spawn(co_await asio::this_coro::executor, read_key(std::move(events), inbox), asio::detached);
  GestureMachine machine;
  bool stopped = false;
  for (;;) {
    if (!co_await drain(*inbox, machine, route, gestures, stopped)) {
      break;
    }
    const auto now = runtime::now();
    if (auto gesture = machine.tick(now)) {
      if (!co_await gestures.send(*gesture)) {
        break;
      }
    }
    if (stopped || gestures.is_closed()) {
      break;
    }
    auto wake = now + kTalkPollInterval;
    if (auto deadline = machine.deadline(); deadline && *deadline < wake) {
      wake = *deadline;
    }
    co_await wait_for_key(*inbox, wake);
  }
  co_return std::expected<void, desktop::InputActionError>{};
}

}  // namespace zanvel::agent
